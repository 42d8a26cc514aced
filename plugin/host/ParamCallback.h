#pragma once
// The parameter callback of a list: the list's creator fills in the parameter XML of each refresh,
// add and export (root attributes "FundID", "BeginDate", "EndDate") and answers true, or answers
// false to drop the operation without a message. The list always passes an empty text.
#include <cstdint>
#include <string>

using TParamXmlFunc = bool (*)(intptr_t userData, std::string& paramXml);
