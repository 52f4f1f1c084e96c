// The executable's resources on our window system: a table that rescomp generates from the
// resource script and links into the executable, read through FindResourceW and LoadResource.
//
// The generated source holds one static ResourceRegistration, so the table registers itself
// before main; an executable without a resource script simply has an empty table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winsys::core {

struct ResourceEntry {
  const char16_t* type_name;  // upper case; nullptr for a numeric type
  uint16_t type_id;           // RT_* number when type_name is nullptr
  const char16_t* name;       // upper case; nullptr for a numeric id
  uint16_t name_id;
  uint16_t language;  // MAKELANGID(primary, sub)
  const unsigned char* data;
  uint32_t size;
};

// Adds `count` entries that stay valid for the life of the process (static data).
void RegisterResources(const ResourceEntry* entries, size_t count);

struct ResourceRegistration {
  ResourceRegistration(const ResourceEntry* entries, size_t count) {
    RegisterResources(entries, count);
  }
};

}  // namespace winsys::core
