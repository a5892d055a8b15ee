/*
 * Legacy place blocks and routing nodes live in maps keyed by gid; routing nodes are keyed by the
 * plain form, so either id form finds the same node.
 */
#include "host/device/udm.h"

#include "host/device/dygr.h"

UDM_TRANSFORM UDM_UNFOLDED_INSTANCE::get_transform() const {
  if (!m_has_transform) throw UDM_TRANSFORM_ERROR("the unfolded instance has no transform");
  return UDM_TRANSFORM(m_orientation);
}

const UDM_UNFOLDED_INSTANCE* UDM_LEGACY_PLACE_INFO::find(int gid) const {
  auto it = m_blocks.find(gid);
  return it == m_blocks.end() ? nullptr : &it->second;
}

void UDM_LEGACY_PLACE_INFO::add_block(int gid, int status, UDM_ORIENTATION orientation, bool has_transform) {
  // operator[] creates the block when absent; re-adding a gid replaces its status and orientation
  // but keeps its module instances.
  UDM_UNFOLDED_INSTANCE& instance = m_blocks[gid];
  instance.m_status = status;
  instance.m_orientation = orientation;
  instance.m_has_transform = has_transform;
}

void UDM_LEGACY_PLACE_INFO::add_module_instance(int gid, const std::string& path, int instance_gid) {
  // An unseen gid gets a block with status 0 and a transform.
  m_blocks[gid].m_module.m_instances[path] = instance_gid;
}

int UDM_UNFOLDED_MODULE::find_instance_gid(const std::string& path) const {
  auto it = m_instances.find(path);
  return it == m_instances.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

const UDM_ROUTING::NODE* UDM_ROUTING_DB::find(int gid) const {
  // Checked before unmarking: -1 would otherwise become 0x7FFFFFFF and could match a stored key.
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
  auto it = m_nodes.find(dygr_unmark_element_id(gid));
  return it == m_nodes.end() ? nullptr : &it->second;
}

void UDM_ROUTING_DB::add_node(int gid, UDM_UNFOLDED_PORT_ID port) {
  // A later node for the same element, in either form, replaces the earlier one.
  m_nodes.insert_or_assign(dygr_unmark_element_id(gid), UDM_ROUTING::NODE(port));
}
