/*
 * Keeps placement data per block gid, looked up by find, which returns null for unknown gids.
 */
#include "host/udm.h"

UDM_TRANSFORM UDM_UNFOLDED_INSTANCE::get_transform() const {
  // A block added without a transform throws here instead of returning a default orientation.
  if (!m_has_transform) throw UDM_TRANSFORM_ERROR("the unfolded instance has no transform");
  return UDM_TRANSFORM(m_orientation);
}

const UDM_UNFOLDED_INSTANCE* UDM_LEGACY_PLACE_INFO::find(int gid) const {
  auto it = m_blocks.find(gid);
  return it == m_blocks.end() ? nullptr : &it->second;
}

void UDM_LEGACY_PLACE_INFO::add_block(int gid, int status, UDM_ORIENTATION orientation, bool has_transform) {
  // operator[] creates a default entry for a new gid, so adding the same gid again overwrites the
  // earlier values.
  UDM_UNFOLDED_INSTANCE& instance = m_blocks[gid];
  instance.m_status = status;
  instance.m_orientation = orientation;
  instance.m_has_transform = has_transform;
}
