/*
 * Exposes the grid skin as an object whose methods pass straight on to SkinRegistry and the
 * thread's shared skin values. It holds no settings itself, so a colour set through one instance
 * is seen by the others on that thread.
 */
#include "SkinForm.h"

#include <atomic>

#include "GridHook.h"

namespace grelmont {

namespace {
std::atomic<int> instances{0};
}

SkinForm::SkinForm(QObject* parent) : QObject(parent) { ++instances; }
SkinForm::~SkinForm() { --instances; }

void SkinForm::LoadGrelmont(QObject* myform) { SkinRegistry::load(myform); }
void SkinForm::UnLoadGrelmont(QObject* myform) { SkinRegistry::unload(myform); }

int SkinForm::ColF() const { return skinValues().colF; }
// Only stores the value; hooked grids show it at their next paint.
void SkinForm::setColF(int colour) { skinValues().colF = colour; }
int SkinForm::ColjbA() const { return skinValues().coljbA; }
void SkinForm::setColjbA(int colour) { skinValues().coljbA = colour; }
int SkinForm::ColjbB() const { return skinValues().coljbB; }
void SkinForm::setColjbB(int colour) { skinValues().coljbB = colour; }
bool SkinForm::Appearance() const { return skinValues().appearance; }
void SkinForm::setAppearance(bool sunken) { skinValues().appearance = sunken; }

int SkinForm::liveInstances() { return instances; }
int SkinForm::hookedForms() { return SkinRegistry::formCount(); }

}  // namespace grelmont
