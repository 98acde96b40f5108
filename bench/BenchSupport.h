// What the database benchmarks share: their own data.mdb (a copy of the built one in a
// temporary folder, filled with 100,000 reports over three years and 20,000 received
// studies) and the median of repeated runs.
#pragma once

#include <functional>

#include <QDate>
#include <QString>
#include <QTemporaryDir>

namespace bench {

constexpr int kReports = 100000;
constexpr int kStudies = 20000;
constexpr int kDays = 1096;  // 2022-01-01 .. 2024-12-31
constexpr int kUndoneEvery = 50;
inline const QDate kFirstDay(2022, 1, 1);

// Copies the program folder's data.mdb into dir, opens it as the shared connection and
// sets skin 1; exits the program with a message when that fails.
void openBenchDatabase(const QTemporaryDir& dir);
// Fills the reports, patients and studies and prints what was built.
void fillBenchDatabase();

// Median milliseconds of runs calls of f (prepare runs before each, untimed).
double measure(int runs, const std::function<void()>& f, const std::function<void()>& prepare = {});

}  // namespace bench
