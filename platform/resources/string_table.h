#pragma once
// String resources. A program module's string table is compiled into the program on
// Windows; here a program installs its table at start-up, before any text is
// loaded from it. A library (the engine among them) has no table of its own, so its
// identifiers load empty texts. The tables are the process's: the registry is one shared
// library, so a program's table is seen from every library it loads.
//
// Strings are grouped in blocks of sixteen identifiers, as the resource loader grouped them:
// a string is found only when its block exists and is not empty.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qr::res {

// Identifies a module whose strings are looked up; null is the program module.
using module_handle = const struct module_tag*;

// The number of the block holding an identifier: bits 4 to 15 of the identifier, plus one.
constexpr uint32_t string_block_of(uint32_t id) { return ((id & 0xFFFF) >> 4) + 1; }

// Installs (or replaces) the string table of a module. Thread-safe.
void install_string_table(module_handle module,
                          const std::vector<std::pair<uint16_t, std::string>>& strings);

// Removes the table of a module, as when the module is unloaded. Thread-safe.
void remove_string_table(module_handle module);

// The text of string `id` (its low 16 bits) of a module; false when the module has no table,
// the block is missing or empty, or the string is missing.
bool load_string(module_handle module, uint32_t id, std::string& text);

}  // namespace qr::res
