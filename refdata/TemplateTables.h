// The first two levels of the template library on the dictionary design: the
// angiography vessels (bodypart) and their classifications (assortpart).
#pragma once

#include <memory>

#include "DictionaryMember.h"

namespace refdata {

std::unique_ptr<DictionaryMember> vesselMember();
// A classification keeps its vessel by key: the row's fourth cell is its partid.
std::unique_ptr<DictionaryMember> classificationMember();

}  // namespace refdata
