#pragma once
// Device design model (UDM): the legacy placement view of the current device's place
// blocks, as far as the IO bank utilities read it.
//
// Place blocks are keyed by the route graph's global id of their top-level block.
#include <map>
#include <stdexcept>

enum class UDM_ORIENTATION { N, S, E, W, FN, FS, FE, FW };

class UDM_TRANSFORM {
 public:
  explicit UDM_TRANSFORM(UDM_ORIENTATION orientation) : m_orientation(orientation) {}
  UDM_ORIENTATION get_orientation() const { return m_orientation; }

 private:
  UDM_ORIENTATION m_orientation;
};

// What get_transform throws for an instance that has no transform yet.
class UDM_TRANSFORM_ERROR : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UDM_UNFOLDED_INSTANCE {
 public:
  // 1 = placed.
  int get_placement_status() const { return m_status; }
  // Throws UDM_TRANSFORM_ERROR when the instance was built without a transform.
  UDM_TRANSFORM get_transform() const;

 private:
  friend class UDM_LEGACY_PLACE_INFO;
  int m_status = 0;
  UDM_ORIENTATION m_orientation = UDM_ORIENTATION::N;
  bool m_has_transform = true;
};

class UDM_LEGACY_PLACE_INFO {
 public:
  // Null when no place block has that id.
  const UDM_UNFOLDED_INSTANCE* find(int gid) const;

  // ---- stand-in: building ----
  // A place block whose unfolded instance has this status and orientation; without a
  // transform, get_transform throws.
  void add_block(int gid, int status, UDM_ORIENTATION orientation, bool has_transform = true);

 private:
  std::map<int, UDM_UNFOLDED_INSTANCE> m_blocks;
};

class UDM_LEGACY_PLACE_BLOCK_ID {
 public:
  UDM_LEGACY_PLACE_BLOCK_ID(int gid, const UDM_LEGACY_PLACE_INFO& place_info)
      : m_instance(place_info.find(gid)) {}
  bool is_valid() const { return m_instance != nullptr; }

 private:
  friend class UDM_LEGACY_PLACE_BLOCK;
  const UDM_UNFOLDED_INSTANCE* m_instance;
};

class UDM_LEGACY_PLACE_BLOCK {
 public:
  explicit UDM_LEGACY_PLACE_BLOCK(const UDM_LEGACY_PLACE_BLOCK_ID& id) : m_instance(id.m_instance) {}
  // Null for a block made from an invalid id.
  const UDM_UNFOLDED_INSTANCE* get_unfolded_instance() const { return m_instance; }

 private:
  const UDM_UNFOLDED_INSTANCE* m_instance;
};

class UDM_LEGACY_API {
 public:
  const UDM_LEGACY_PLACE_INFO& get_place_info() const { return m_place_info; }
  UDM_LEGACY_PLACE_INFO& place_info() { return m_place_info; }

 private:
  UDM_LEGACY_PLACE_INFO m_place_info;
};

class UDM_DB {
 public:
  const UDM_LEGACY_API& get_legacy_api() const { return m_legacy; }

  // ---- stand-in: building ----
  UDM_LEGACY_API& legacy_api() { return m_legacy; }

 private:
  UDM_LEGACY_API m_legacy;
};
