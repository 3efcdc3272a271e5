#pragma once
// The suites of the host harness (suites.cpp), for Host::fetchSuite.
#include <set>
#include <string>

#include "platform/ofx/host/host.h"

namespace qv::host {
const OfxPropertySuiteV1* propertySuite();
const OfxImageEffectSuiteV1* imageEffectSuite();
const OfxParameterSuiteV1* parameterSuite();
const OfxMemorySuiteV1* memorySuite();
const OfxMessageSuiteV1* messageSuiteV1();
OfxMultiThreadSuiteV1 multiThreadSuite(const std::set<std::string>& missing);
OfxMessageSuiteV2 messageSuiteV2(bool persistent);
}  // namespace qv::host
