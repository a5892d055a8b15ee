#pragma once
// Memory initialisation file library: a writer of memory contents files.
//
// Stand-in rules the modules rely on:
//  - file type 0 is a hex-record file: one data record per word (the word's bytes, most
//    significant first, at the word's address), the declared words beyond the data words
//    holding the initialise value, then the end record; each record is
//    ":" count address(16 bits) type data checksum in upper-case hex;
//  - the memory radix must be 3 (hex) and every data word a hex number of at most
//    word-size bits;
//  - write_file writes the file whole or not at all (relative names lie in the working
//    folder) and answers false when anything above does not hold or the write fails;
//  - every setter call and write is recorded (host::mio::calls), in order.
#include <string>
#include <vector>

class MIO_FILE {
 public:
  explicit MIO_FILE(bool overwrite);
  void set_file_type(int type);
  void set_word_size(int bits);
  void set_memory_radix(int radix);
  void set_address_radix(int radix);
  void set_memory_initialize_value(const std::string& value);
  void set_number_of_words(int words);
  void set_file_name(const std::string& name);
  void set_data_words(const std::vector<std::string>& words);
  bool write_file();

 private:
  bool m_overwrite;
  int m_type = -1;
  int m_word_size = 0;
  int m_memory_radix = 0;
  int m_address_radix = 0;
  std::string m_initialize_value;
  int m_words = 0;
  std::string m_name;
  std::vector<std::string> m_data;
};

namespace host::mio {
// "set_file_type(0)", "set_number_of_words(12)", "set_data_words(8)", "write_file(<name>) -> true", ...
std::vector<std::string> calls();
void reset();
}  // namespace host::mio
