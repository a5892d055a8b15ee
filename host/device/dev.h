#pragma once
// Device database and device manager: the part catalogue (families, base devices, device
// traits, speed grades) and the current device with its design model, die and package.
//
// A test adds the parts it needs to the catalogue and opens one of them as the current
// device; the design model (host/device/udm.h) and the die's route graph hang off that device.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Host enumerations: the numbers are the host's; this system gives them no names.
enum DEV_FAMILY_ENUM : int {};
enum DEV_DEVICE_ENUM : int {};
enum DEV_VOLTAGE_ENUM : int {};
enum DEV_PART_ENUM : int {};
// The host's generic part (a device opened without a real part). The stand-in's number.
inline constexpr DEV_PART_ENUM DEV_PART_GENERIC{-1};
enum DEV_DIE_LOCATION_ENUM : int {};
enum DEV_DIE_TYPE_ENUM : int {};
enum DEV_IO_STANDARD_ENUM : int {};
// No IO standard (an atom that carries none).
inline constexpr DEV_IO_STANDARD_ENUM DEV_IO_STANDARD_NONE{-1};

class DYGR_DIE_INFO;  // route graph library
class UDM_DB;         // design model library

class DEV_BASIC_INFO {
 public:
  DEV_DEVICE_ENUM get_device_enum() const { return m_device; }
  DEV_FAMILY_ENUM get_family_enum() const { return m_family; }
  DEV_PART_ENUM get_part_enum() const { return m_part; }
  // The device's base device; 0 when it has none.
  DEV_DEVICE_ENUM get_base_device_enum() const { return m_base; }
  const std::string& get_name() const { return m_name; }

 private:
  friend class DEV_DEVICE;
  friend struct device_access;
  DEV_DEVICE_ENUM m_device{};
  DEV_DEVICE_ENUM m_base{};
  DEV_FAMILY_ENUM m_family{};
  DEV_PART_ENUM m_part{};
  std::string m_name;
};

class DEV_PACKAGE_INFO {
 public:
  const std::string& get_name() const { return m_name; }

 private:
  friend class DEV_DEVICE;
  std::string m_name;
};

// The device's description of an IO standard: boolean facts by number, each valid or not.
// The numbers are the host's; the modules read 14 (differential) and 15 (true
// differential).
class DEV_IO_STANDARD_DESC {
 public:
  bool is_valid_bool_enum(int fact) const { return m_bools.count(fact) != 0; }
  // False for a fact that is not valid.
  bool get_bool_data(int fact) const;

  // ---- stand-in: building ----
  void set_bool_data(int fact, bool value) { m_bools[fact] = value; }

 private:
  std::map<int, bool> m_bools;
};

class DEV_DIE_INFO {
 public:
  static constexpr int ROUTE_INFO = 2;  // kind of the die's route information

  virtual ~DEV_DIE_INFO();
  // The die's route graph information; null until a route graph is attached.
  virtual DYGR_DIE_INFO* get_dygr_die_info() const { return m_dygr; }

  // Whether a kind of the die's information is loaded, and loading it (recorded).
  bool is_loaded(int info_kind) const { return m_loaded.count(info_kind) != 0; }
  void load(int info_kind, const char* name);
  // Whether the die enables the block of a global id (all are, unless disabled).
  bool is_global_id_enabled(int gid) const { return m_disabled.count(gid) == 0; }

  // ---- stand-in: building and records ----
  void set_loaded(int info_kind, bool loaded);
  void disable_global_id(int gid) { m_disabled.insert(gid); }
  // The load calls, "kind:name".
  const std::vector<std::string>& load_calls() const { return m_load_calls; }

 private:
  friend class DEV_DEVICE;
  DYGR_DIE_INFO* m_dygr = nullptr;
  std::set<int> m_loaded;
  std::set<int> m_disabled;
  std::vector<std::string> m_load_calls;
};

class DEV_DEVICE {
 public:
  ~DEV_DEVICE();
  DEV_DEVICE(const DEV_DEVICE&) = delete;
  DEV_DEVICE& operator=(const DEV_DEVICE&) = delete;

  const DEV_BASIC_INFO& get_basic_info() const { return m_basic; }
  DEV_FAMILY_ENUM get_family_enum() const { return m_basic.get_family_enum(); }
  const DEV_PACKAGE_INFO& get_package_info() const { return m_package; }
  const DEV_DIE_INFO& get_die_info() const { return m_die; }
  // The device's default description of an IO standard; null when it has none.
  const DEV_IO_STANDARD_DESC* get_default_io_standard_desc(DEV_IO_STANDARD_ENUM standard) const;
  // A shared reference; the caller releases it by dropping it.
  std::shared_ptr<UDM_DB> get_udm_db() const { return m_udm; }

  // ---- stand-in: building ----
  UDM_DB& udm() { return *m_udm; }
  // References to the design model held outside the device (leak check of callers).
  long udm_db_references() const { return m_udm.use_count() - 1; }
  void set_dygr_die_info(DYGR_DIE_INFO* die) { m_die.m_dygr = die; }
  DEV_DIE_INFO& die_info() { return m_die; }
  // The default description of an IO standard, made when absent.
  DEV_IO_STANDARD_DESC& io_standard_desc(DEV_IO_STANDARD_ENUM standard) { return m_io_standards[standard]; }

 private:
  friend struct device_access;
  DEV_DEVICE(DEV_DEVICE_ENUM device, DEV_FAMILY_ENUM family, DEV_PART_ENUM part, std::string name,
             std::string package);
  DEV_BASIC_INFO m_basic;
  DEV_PACKAGE_INFO m_package;
  DEV_DIE_INFO m_die;
  std::map<DEV_IO_STANDARD_ENUM, DEV_IO_STANDARD_DESC> m_io_standards;
  std::shared_ptr<UDM_DB> m_udm;
};

class DMGR_UTILITY {
 public:
  // Null when no device is open.
  static DEV_DEVICE* get_current_device();
};

// Every query is noted in the device-fact query log (host::dev::fact_queries).
class DEV_PART_MANAGER {
 public:
  // 0 when the device has no base device (or is not in the catalogue).
  DEV_DEVICE_ENUM get_base_device_of(DEV_DEVICE_ENUM device) const;
  bool test_device_trait_of(DEV_DEVICE_ENUM device, int trait) const;
  // Family 0 for a device outside the catalogue.
  DEV_FAMILY_ENUM get_family_of(DEV_DEVICE_ENUM device) const;
  // The family of the device's base device; its own family when it has none.
  DEV_FAMILY_ENUM get_base_family_of(DEV_DEVICE_ENUM device) const;
  std::vector<int> get_speed_grades_of(DEV_DEVICE_ENUM device) const;
  // The marketing speed grade of a part: the first of its speed grades, 0 when it has none
  // or is not in the catalogue.
  int get_marketing_speed_of(DEV_PART_ENUM part, bool fastest) const;
  // The speed grade of a part: the first of its speed grades, 0 when it has none or is not
  // in the catalogue.
  int get_speed_of(DEV_PART_ENUM part) const;
  // The die type at a die location of a part; k_no_die where the part has no die there.
  DEV_DIE_TYPE_ENUM get_device_die_type_of(DEV_PART_ENUM part, DEV_DIE_LOCATION_ENUM location) const;
  // How many resources of a kind (a host number) the part has; 0 for a kind or part the
  // catalogue does not list.
  int get_device_resource_count_of(DEV_PART_ENUM part, int kind) const;

  static constexpr DEV_DIE_TYPE_ENUM k_no_die{63};
};

// Families and their base families.
class DEV_FAMILY_MANAGER {
 public:
  // The family's base family; the family itself unless the catalogue names another.
  // Noted in the device-fact query log.
  DEV_FAMILY_ENUM get_base_family_enum(DEV_FAMILY_ENUM family) const;
};

namespace host::dev {
// A catalogue entry: host::dev::add_part(part(7, 29).with_traits({41, 44}).with_base(8)).
// Besides traits, a device has IO tile kinds (0 to 3), dies at die locations, and may have
// a programmable clock network and a network on chip.
struct part {
  part() = default;
  part(int device_number, int family_number)
      : device(DEV_DEVICE_ENUM{device_number}), family(DEV_FAMILY_ENUM{family_number}) {}
  part& with_traits(std::set<int> t) { traits = std::move(t); return *this; }
  part& with_base(int base_number) { base = DEV_DEVICE_ENUM{base_number}; return *this; }
  part& with_speed_grades(std::vector<int> grades) { speed_grades = std::move(grades); return *this; }
  part& named(std::string n) { name = std::move(n); return *this; }
  part& with_part_enum(int number) { part_enum = DEV_PART_ENUM{number}; return *this; }
  part& with_io_tiles(std::set<int> kinds) { io_tiles = std::move(kinds); return *this; }
  part& with_die(DEV_DIE_LOCATION_ENUM location, int die_type) { dies[location] = DEV_DIE_TYPE_ENUM{die_type}; return *this; }
  part& with_programmable_clock_network() { programmable_clock_network = true; return *this; }
  part& with_noc() { noc = true; return *this; }
  part& with_resource_count(int kind, int count) { resource_counts[kind] = count; return *this; }
  // Clock sectors of width x height device coordinates (host/device/clk.h).
  part& with_clock_sectors(int width, int height) {
    clock_sector_width = width;
    clock_sector_height = height;
    return *this;
  }

  DEV_DEVICE_ENUM device{};
  DEV_FAMILY_ENUM family{};
  DEV_DEVICE_ENUM base{};  // 0: none
  DEV_PART_ENUM part_enum{};  // 0: the device number
  std::set<int> traits;
  std::set<int> io_tiles;
  std::map<DEV_DIE_LOCATION_ENUM, DEV_DIE_TYPE_ENUM> dies;
  bool programmable_clock_network = false;
  bool noc = false;
  std::vector<int> speed_grades;
  std::map<int, int> resource_counts;  // by resource kind
  int clock_sector_width = 0;          // 0: no clock sectors
  int clock_sector_height = 0;
  std::string name;
  std::string package = "package";
};
// Adds a part to the catalogue, replacing one of the same device number.
void add_part(part p);
// Clears the families' base families too.
void clear_parts();
// The base family of a family (DEV_FAMILY_MANAGER).
void set_base_family(DEV_FAMILY_ENUM family, DEV_FAMILY_ENUM base);
// Makes a catalogue part the current device, with an empty design model and no route
// graph, and answers it. A device outside the catalogue is opened as family 0 without
// traits. The previous current device is closed.
DEV_DEVICE& open_device(DEV_DEVICE_ENUM device);
void close_device();
// The catalogue entry of a device, if it has one.
std::optional<part> find_part(DEV_DEVICE_ENUM device);

// The log of device-fact queries, in order ("test_device_trait_of(7, 41)",
// "device_has_tile(1)", ...): the part manager's and those of the libraries that answer
// from the catalogue (IO tiles, die locations, clock network, network on chip).
void note_fact_query(std::string query);
std::vector<std::string> fact_queries();
void clear_fact_queries();
}  // namespace host::dev
