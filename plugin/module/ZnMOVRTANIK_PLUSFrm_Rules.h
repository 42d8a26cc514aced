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
    int Qualified{0}; // how many selected records the answer holds; Reads say which
    bool Valid{false};
    // The read-only copy the records are tested on, kept with its recordset (its key index is the
    // storage's, so locating stays O(1) per record).
    std::unique_ptr<TpsADOData> Copy;
    std::weak_ptr<Recordset> CopyOf;
    // What the last pass read of each selected record, in selection order. While the rows, the key
    // fields, the fields read and the user are as they were, a pass after a change of the selection
    // reads again only the entries that are new to it: locating each in the big key index costs a
    // cache miss per record, so a Ctrl click over many selected rows would follow the row count.
    // The node IDs are kept packed in ReadIDs (as the selection keeps them), not as variants: a
    // million selected rows would otherwise hold a million arrays here.
    struct TRecordRead {
        uint64_t IDAt{0}; // where its node ID's bytes begin in ReadIDs
        bool Found{false};
        bool EnteredByUser{false};
        bool Qualifies{false};
        int Book{0};
        int State{0};
    };
    std::vector<TRecordRead> Reads;
    std::vector<char> ReadIDs;
    struct TReadsKey {
        uint64_t RowChanges{0};
        std::string Keys;
        TRuleFieldsUsed Fields;
        int UserID{0};
        bool operator==(const TReadsKey&) const = default;
    };
    TReadsKey ReadsKey;
};
