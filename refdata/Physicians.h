// Table doctor: the member of the requesting-physician form, whose department is
// chosen from the departments and stored as its code's decimal digits.
#pragma once

#include <memory>

#include "DictionaryMember.h"

namespace refdata {

std::unique_ptr<DictionaryMember> physicianMember();

}  // namespace refdata
