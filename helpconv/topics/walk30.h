// Record arithmetic of the version 3.0 topic walk, open to tests.
#pragma once

#include <cstdint>

// Data bytes that follow a record's 21-byte header in paludra.5, which holds
// no block headers: NextBlock, the distance to the next record in the help
// file, less the header and the 12 bytes of every block header crossed.
int32_t RecordDataLen15(int32_t NextBlock, int32_t BlockSize);
