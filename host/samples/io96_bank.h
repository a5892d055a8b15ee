#pragma once
// The sub-instance hierarchy of a full IO96 bank in the chip model: the core interface with
// its FIFO pointers, clock multiplexers and UFI FIFOs, the two 48-pin tiles with their four
// lanes (DQS logic, IO registers with their GPIO register sites, data buffers, SERDES/DPA
// blocks, IO buffers), their tile controller, CPA, PHY clock, reference clock and IOPLL,
// the fabric PLL wrapper and the IO-subsystem manager. Existing elements are reused
// (device_builder::path), so it can complete a bank a sample has begun.
#include "host/device/dbcm.h"

namespace host::io96 {
void add_bank_hierarchy(dbcm::device_builder& model, int bank);
}  // namespace host::io96
