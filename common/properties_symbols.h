#pragma once
namespace lib {
// Interns the "Properties" symbol tree. Every library does it at load.
void register_properties_symbols();
}  // namespace lib
