// The main window's action rules: which records of the selected leaf's frame the user may open,
// add, edit, delete, undo or review, from the rights on each record's account set, its review
// state and who entered it.
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/ADODB.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"
#include "module/ZnMOVRTANIK_PLUSFrm_Rules.h"
#include "rtl/SysUtils.h"
#include "zn/ComboBook.h"
#include "zn/HostContract.h"
#include "zn/psADOData.h"
#include "zn/Utils.h"
#include "zn/VariantList.h"

namespace {

bool IsOpenWithRecords(const TDataSet* dataSet) {
    return dataSet && dataSet->Active() && !dataSet->IsEmpty();
}

TDataSet* FrameDataSet(const TBaseListFrame* frame) {
    return frame->dsData ? frame->dsData->DataSet() : nullptr;
}

// The fields the rule reads, as the frame's data set offers them; -1 for a field it lacks.
struct TRuleFields {
    int Book{-1}, State{-1}, EnteredBy{-1};
};

// A stored value of a field read as the framework's AsInteger and AsString do: null is 0 or "".
int IntOf(const Variant& v) {
    return v.IsNull() || v.IsEmpty() ? 0 : v.ToInt();
}
std::string TextOf(const Variant& v) {
    return v.IsNull() || v.IsEmpty() ? std::string() : v.ToString();
}

} // namespace

bool Allowed(const std::string& act, const TRecordFacts& r, bool verifyEnabled) {
    // Added, modified or deleted and not yet reviewed; a voided record waits for nothing.
    const bool pending = r.HasState && r.State >= rsAdded && r.State != rsVoided;
    if (act == "edit")
        return (r.Rights & kRightEdit) &&
               (!verifyEnabled || (r.HasState && r.State != rsDeleted && r.State != rsVoided));
    if (act == "undo") return (r.Rights & kRightEdit) && pending && r.HasEnteredBy && r.EnteredByCurrentUser;
    if (act == "delete")
        return (r.Rights & kRightDelete) && (!verifyEnabled || (r.HasState && r.State == rsReviewed));
    if (act == "verify")
        return (r.Rights & kRightReview) && pending && r.HasEnteredBy && !r.EnteredByCurrentUser;
    return false;
}

TBaseListFrame* TFrmMOVRTANIK_PLUS::SelectedFrameIs(const TObject* owner) const {
    const TYwlbNode* node = SelectedNode();
    return node && node->ListFrame && node->ListFrame == owner ? node->ListFrame : nullptr;
}

void TFrmMOVRTANIK_PLUS::SelectForAction(TObject* Sender, Variant& ASelects, const std::string& act) {
    SelectFor(Sender, ASelects, act, true);
}

void TFrmMOVRTANIK_PLUS::SelectFor(TObject* Sender, Variant& ASelects, const std::string& act,
                                   bool wantArray) {
    ASelects = Variant::Null();
    const std::string what = LowerCase(act);
    TBaseListFrame* frame = SelectedFrameIs(Sender);
    if (!frame) return;
    if (!frame->VerifyEnabled() && (what == "undo" || what == "verify")) return;
    TDataSet* dataSet = FrameDataSet(frame);
    if (!IsOpenWithRecords(dataSet)) return;

    if (frame->MultiSelect()) {
        if (frame->Selections()->IsEmpty()) return;
        ASelects = SelectFromSelections(frame, dataSet, what, wantArray);
        return;
    }
    // The current record alone.
    TRecordFacts facts;
    const TField* book = dataSet->FindField("L_ZTBH");
    facts.Rights = book ? cbztbh->GetBookGrant(book->AsInteger()) : GetFormGrantFunc(Handle());
    if (const TField* state = dataSet->FindField("state")) {
        facts.HasState = true;
        facts.State = state->AsInteger();
    }
    if (const TField* enteredBy = dataSet->FindField("VC_LLR")) {
        facts.HasEnteredBy = true;
        facts.EnteredByCurrentUser = enteredBy->AsString() == std::to_string(CurrentUserID());
    }
    if (!Allowed(what, facts, frame->VerifyEnabled())) return;
    ASelects = Variant::Array(0, 1);
    ASelects.At(0) = Variant(1);
    ASelects.At(1) = frame->GetCurrentNodeID();
}

Variant TFrmMOVRTANIK_PLUS::SelectFromSelections(TBaseListFrame* frame, TDataSet* dataSet,
                                                 const std::string& act, bool wantArray) {
    auto* ado = dynamic_cast<TADODataSet*>(dataSet);
    // The copy is made of the ADO recordset; a data set without one offers nothing to copy.
    if (!ado || !ado->Recordset()) return Variant::Null();
    const RecordsetPtr& rows = ado->Recordset();
    const TVariantList* selection = frame->Selections();
    const bool verify = frame->VerifyEnabled();
    const bool perBook = dataSet->FindField("L_ZTBH") != nullptr;
    const int userID = CurrentUserID();
    std::string keys = StringReplace(frame->LookField(), ";", ",");
    keys = StringReplace(keys, "|", ",");
    if (!m_ruleCache) m_ruleCache = std::make_unique<TRuleCache>();
    TRuleCache& c = *m_ruleCache;
    // The array form of the answer: bounds 0..count, element 0 how many qualify, then their node
    // IDs in selection order. It is made when asked for, from what the last pass kept.
    const auto answer = [&]() -> Variant {
        if (c.Qualified == 0) return Variant::Null();
        if (!wantArray) return Variant(c.Qualified);
        const int count = selection->Count();
        Variant selects = Variant::Array(0, count);
        selects.At(0) = Variant(c.Qualified);
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (c.Reads[static_cast<size_t>(i)].Qualifies) selects.At(++n) = selection->Get(i);
        return selects;
    };
    auto sameRows = [&](const std::weak_ptr<Recordset>& kept) {
        return !kept.owner_before(rows) && !rows.owner_before(kept) && !kept.expired();
    };

    // The kept answer holds while the frame, the act, the review setting, the rows, the selection,
    // the user and every right it consulted are as they were.
    const TRuleCache::TAnswerKey key{frame,
                                     act,
                                     keys,
                                     verify,
                                     dataSet,
                                     rows.get(),
                                     rows->ChangeCount(),
                                     selection,
                                     selection->Version(),
                                     userID,
                                     !perBook};
    bool holds = c.Valid && c.Key == key && sameRows(c.RowsAlive);
    if (holds && c.Key.UsedFormGrant) holds = c.FormGrant == GetFormGrantFunc(Handle());
    for (size_t i = 0; holds && i < c.BookGrants.size(); ++i)
        holds = cbztbh->GetBookGrant(c.BookGrants[i].first) == c.BookGrants[i].second;
    if (holds) return answer();

    // A read-only copy indexed by the key fields, positioned on each selected node ID in turn; it is
    // kept with its recordset.
    bool readsHold = true;
    if (!c.Copy || !sameRows(c.CopyOf)) {
        c.Copy = std::make_unique<TpsADOData>(nullptr);
        c.Copy->SetRecordset(rows->Clone(true));
        c.CopyOf = rows;
        readsHold = false;
    }
    c.Copy->SetIndexFields(keys);
    const Recordset& copy = *c.Copy->Recordset();
    TRuleFieldsUsed used{perBook, dataSet->FindField("state") != nullptr,
                         dataSet->FindField("VC_LLR") != nullptr};
    TRuleFields fields;
    if (used.Book) fields.Book = copy.FieldIndex("L_ZTBH");
    if (used.State) fields.State = copy.FieldIndex("state");
    if (used.EnteredBy) fields.EnteredBy = copy.FieldIndex("VC_LLR");
    const std::string user = std::to_string(userID);
    const TRuleCache::TReadsKey readsKey{rows->ChangeCount(), keys, used, userID};
    readsHold = readsHold && c.ReadsKey == readsKey;
    std::vector<TRuleCache::TRecordRead> previous;
    std::vector<char> previousIDs;
    if (readsHold) {
        previous.swap(c.Reads);
        previousIDs.swap(c.ReadIDs);
    }
    c.Reads.clear();
    c.ReadIDs.clear();
    c.Valid = false;
    const auto previousID = [&](size_t k) {
        const size_t end = k + 1 < previous.size() ? previous[k + 1].IDAt : previousIDs.size();
        return std::string_view(previousIDs.data() + previous[k].IDAt, end - previous[k].IDAt);
    };

    c.BookGrants.clear();
    c.FormGrant = perBook ? 0 : GetFormGrantFunc(Handle());
    const int count = selection->Count();
    c.Reads.reserve(static_cast<size_t>(count));
    int n = 0;
    size_t next = 0; // the previous pass's entry expected next
    std::unordered_map<int, int> grants;
    for (int i = 0; i < count; ++i) {
        // An entry that stands where it stood, or after one entry that left, was read last time.
        // Equal packed bytes are the same kind and value; the rare value equal in other bytes
        // (0 and -0, 1.0 and 1.00) is only read again.
        const std::string_view packed = selection->PackedAt(i);
        const TRuleCache::TRecordRead* known = nullptr;
        for (size_t k = next; !known && k < previous.size() && k <= next + 1; ++k)
            if (previousID(k) == packed) {
                known = &previous[k];
                next = k + 1;
            }
        TRuleCache::TRecordRead read;
        if (known) read = *known;
        read.IDAt = c.ReadIDs.size();
        c.ReadIDs.insert(c.ReadIDs.end(), packed.begin(), packed.end());
        if (!known) {
            const Variant nodeID = selection->Get(i);
            // A node ID that is gone has no record to test: the copy would still stand on the one
            // before and answer for it.
            read.Found = c.Copy->Locate(nodeID, stExact);
            if (read.Found) {
                if (fields.Book >= 0) read.Book = IntOf(TpsADOData::GetFieldValue(copy, fields.Book));
                if (fields.State >= 0) read.State = IntOf(TpsADOData::GetFieldValue(copy, fields.State));
                if (fields.EnteredBy >= 0)
                    read.EnteredByUser = TextOf(TpsADOData::GetFieldValue(copy, fields.EnteredBy)) == user;
            }
        }
        if (!read.Found) {
            read.Qualifies = false;
            c.Reads.push_back(read);
            continue;
        }
        TRecordFacts facts;
        if (fields.Book >= 0) {
            // Each account set's rights are asked once a pass and kept, as the answer depends on them.
            const auto [grant, fresh] = grants.try_emplace(read.Book, 0);
            if (fresh) {
                grant->second = cbztbh->GetBookGrant(read.Book);
                c.BookGrants.emplace_back(read.Book, grant->second);
            }
            facts.Rights = grant->second;
        } else {
            facts.Rights = c.FormGrant;
        }
        facts.HasState = fields.State >= 0;
        facts.State = read.State;
        facts.HasEnteredBy = fields.EnteredBy >= 0;
        facts.EnteredByCurrentUser = read.EnteredByUser;
        read.Qualifies = Allowed(act, facts, verify);
        n += read.Qualifies ? 1 : 0;
        c.Reads.push_back(read);
    }
    c.ReadsKey = readsKey;
    c.Qualified = n;
    c.Key = key;
    c.RowsAlive = rows;
    c.Valid = true;
    return answer();
}

// ---- update handlers ----

void TFrmMOVRTANIK_PLUS::OpenActionUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    const TBaseListFrame* frame = SelectedFrameIs(action->Owner());
    action->SetEnabled(frame && IsOpenWithRecords(FrameDataSet(frame)) &&
                       (!frame->MultiSelect() || frame->Selections()->Count() == 1));
}

void TFrmMOVRTANIK_PLUS::AddActionUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    action->SetEnabled(SelectedFrameIs(action->Owner()) && (cbztbh->SelectedGrant() & kRightEdit));
}

void TFrmMOVRTANIK_PLUS::DelActionUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    Variant selects;
    SelectFor(action->Owner(), selects, "delete", false);
    action->SetEnabled(!selects.IsNull());
}

void TFrmMOVRTANIK_PLUS::ExportActionUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    const TYwlbNode* node = SelectedNode();
    if (!node || !node->ListFrame) return;
    action->SetEnabled(IsOpenWithRecords(FrameDataSet(node->ListFrame)) && action->OnExecute.IsAssigned());
}
