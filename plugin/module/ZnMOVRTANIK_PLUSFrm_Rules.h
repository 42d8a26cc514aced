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

// Which of the fields the rule reads the frame's data set offers.
struct TRuleFieldsUsed {
    bool Book{false}, State{false}, EnteredBy{false};
    bool operator==(const TRuleFieldsUsed&) const = default;
};

// What the rule over the selection of a multi-selecting frame depends on, and its answer. While
// none of it changed, an idle cycle answers from here instead of testing every selected record.
struct TFrmMOVRTANIK_PLUS::TRuleCache {
    // The inputs of an answer, compared as a whole. `Rows` is the recordset's address; `RowsAlive`
    // below keeps it from being another recordset at the same address.
    struct TAnswerKey {
        const TBaseListFrame* Frame{nullptr};
        std::string Act;
        std::string Keys;
        bool Verify{false};
        const TDataSet* DataSet{nullptr};
        const Recordset* Rows{nullptr};
        uint64_t RowChanges{0};
        const TVariantList* Selection{nullptr};
        uint64_t SelectionVersion{0};
        int UserID{0};
        bool UsedFormGrant{false};
        bool operator==(const TAnswerKey&) const = default;
    };
    TAnswerKey Key;
    std::weak_ptr<Recordset> RowsAlive;
    // The rights consulted: per account set from the chooser, or the window's own.
    std::vector<std::pair<int, int>> BookGrants;
    int FormGrant{0};
    Variant Answer;
    bool Valid{false};
    // The read-only copy the records are tested on, kept with its recordset (its key index is the
    // storage's, so locating stays O(1) per record).
    std::unique_ptr<TpsADOData> Copy;
    std::weak_ptr<Recordset> CopyOf;
    // What the last pass read of each selected record, in selection order. While the rows, the key
    // fields, the fields read and the user are as they were, a pass after a change of the selection
    // reads again only the entries that are new to it: locating each in the big key index costs a
    // cache miss per record, so a Ctrl click over many selected rows would follow the row count.
    struct TRecordRead {
        Variant NodeID;
        bool Found{false};
        int Book{0};
        int State{0};
        bool EnteredByUser{false};
    };
    std::vector<TRecordRead> Reads;
    struct TReadsKey {
        uint64_t RowChanges{0};
        std::string Keys;
        TRuleFieldsUsed Fields;
        int UserID{0};
        bool operator==(const TReadsKey&) const = default;
    };
    TReadsKey ReadsKey;
};
