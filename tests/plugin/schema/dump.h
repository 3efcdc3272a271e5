#pragma once
// A text dump of the parameter schema, one line per parameter and property
// ("Name<TAB>property<TAB>value"), in definition order, for the golden file
// that makes every change to the schema visible in review. Only what a
// definition sets is listed; texts are quoted with C escapes.
#include <string>
#include <vector>

#include "plugin/schema/gpu_choice.h"
#include "plugin/schema/table.h"

namespace qv::schema::test {

std::string quoted(const char* text);
std::string number(double value);

std::string dumpSchema(const std::vector<Param>& params, const std::vector<GpuOption>& gpuOptions);

}  // namespace qv::schema::test
