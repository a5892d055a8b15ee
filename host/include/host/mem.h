#pragma once
// Memory manager: the per-library memory tag and the default segment.

class MEM_INITIALIZER {
 public:
  explicit MEM_INITIALIZER(const char* module_id);
  ~MEM_INITIALIZER();
  MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
  MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;
  const char* module_id() const { return m_module_id; }

 private:
  const char* m_module_id;
};

struct MEM_SEGMENT {
  const char* name;
};

class MEM_MANAGER {
 public:
  static MEM_SEGMENT* get_default_segment();
};
