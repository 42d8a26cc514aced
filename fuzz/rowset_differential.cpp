// Rowset XML read by the product's one-pass reader and by the earlier DOM-based reader on the same
// bytes: both refuse it, both find no rowset, or both give the same recordset (every column property,
// every cell's null flag, type, text and floating bits).
#include "data/RowsetReference.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string difference = ReadersDisagree(FuzzText(data, size));
    FUZZ_CHECK(difference.empty(), "the readers disagree: " + difference);
    return 0;
}
