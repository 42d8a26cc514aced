#pragma once
// The business server's tables, versioned alike in every store.
#include "Store.h"

namespace znserver {

// The version this server writes and reads.
int CurrentSchemaVersion();
// Brings the store's schema up to CurrentSchemaVersion(), each missing step in one transaction;
// throws EStoreError for a store whose schema is newer than this server knows.
void ApplySchema(IStore& store);

} // namespace znserver
