#pragma once
// The answer the main window's action rules keep between idle cycles (used by the window's two
// source files only).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/Recordset.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"
#include "rtl/Variant.h"
#include "zn/psADOData.h"

class TVariantList;

// What the rule over the selection of a multi-selecting frame depends on, and its answer. While
// none of it changed, an idle cycle answers from here instead of testing every selected record.
struct TFrmMOVRTANIK_PLUS::TRuleCache {
    const TBaseListFrame* Frame{nullptr};
    std::string Act;
    std::string Keys;
    bool Verify{false};
    const TDataSet* DataSet{nullptr};
    std::weak_ptr<Recordset> Rows; // identity of the data set's recordset, never reused while held
    uint64_t RowChanges{0};
    const TVariantList* Selection{nullptr};
    uint64_t SelectionVersion{0};
    int UserID{0};
    // The rights consulted: per account set from the chooser, or the window's own.
    std::vector<std::pair<int, int>> BookGrants;
    bool UsedFormGrant{false};
    int FormGrant{0};
    Variant Answer;
    bool Valid{false};
    // The read-only copy the records are tested on, kept with its recordset (its key index is the
    // storage's, so locating stays O(1) per record).
    std::unique_ptr<TpsADOData> Copy;
    std::weak_ptr<Recordset> CopyOf;
};

