#pragma once
// LUT mask library: the truth table of a LUT of up to six inputs. Bit b of the mask is
// the LUT's output when its inputs, read as a binary number with input 0 as the lowest
// bit, equal b; a LUT of n inputs uses the low 2^n bits. A mask outside that range is an
// internal error of module "CDB".
#include <cstdint>

class CDB_LUTMASK {
 public:
  static constexpr int k_max_inputs = 6;

  // The LUT that passes input `input` through (a wire).
  static CDB_LUTMASK imask(int inputs, int input);
  // The LUT whose output is constant 1.
  static CDB_LUTMASK get_vcc_mask(int inputs);

  int get_num_inputs() const { return m_inputs; }
  std::uint64_t get_value() const { return m_value; }
  // The output for the inputs read as a binary number.
  bool output(std::uint64_t inputs) const;

 private:
  CDB_LUTMASK(int inputs, std::uint64_t value) : m_inputs(inputs), m_value(value) {}
  int m_inputs;
  std::uint64_t m_value;
};
