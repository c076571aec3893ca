#include "foundation/blowfish_lanes.h"

// GCC 12's AVX-512 header fills registers from a self-initialised variable, which its own
// optimiser then reports as used uninitialised (fixed in GCC 13).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <utility>

namespace qr {
namespace {

constexpr int rounds = 16;

// The halves are little-endian 32-bit words in memory, left before right, which is how an
// x86 register loads them: the even words of 128 bytes are the left halves, the odd the right.
__attribute__((target("avx512f"))) __m512i round_function(
    __m512i x, const uint32_t (&s)[blowfish_s_boxes][blowfish_s_words]) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i a = _mm512_i32gather_epi32(_mm512_srli_epi32(x, 24), s[0], 4);
  const __m512i b = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(x, 16), byte), s[1], 4);
  const __m512i c = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(x, 8), byte), s[2], 4);
  const __m512i d = _mm512_i32gather_epi32(_mm512_and_si512(x, byte), s[3], 4);
  return _mm512_add_epi32(_mm512_xor_si512(_mm512_add_epi32(a, b), c), d);
}

// `first` and `step` walk the P-array: forwards from 0 to encipher, backwards from 17 to
// decipher; the two subkeys left over whiten the halves at the end.
__attribute__((target("avx512f"))) void run_lanes(const uint32_t (&p)[blowfish_p_words],
                                                  const uint32_t (&s)[blowfish_s_boxes][blowfish_s_words],
                                                  const uint8_t* in, uint8_t* out, bool decipher) {
  const __m512i low = _mm512_loadu_si512(in), high = _mm512_loadu_si512(in + 64);
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  __m512i l = _mm512_permutex2var_epi32(low, evens, high);
  __m512i r = _mm512_permutex2var_epi32(low, odds, high);
  for (int round = 0; round < rounds; ++round) {
    const uint32_t key = decipher ? p[rounds + 1 - round] : p[round];
    l = _mm512_xor_si512(l, _mm512_set1_epi32(int(key)));
    r = _mm512_xor_si512(r, round_function(l, s));
    std::swap(l, r);
  }
  std::swap(l, r);
  r = _mm512_xor_si512(r, _mm512_set1_epi32(int(decipher ? p[1] : p[rounds])));
  l = _mm512_xor_si512(l, _mm512_set1_epi32(int(decipher ? p[0] : p[rounds + 1])));
  const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  _mm512_storeu_si512(out, _mm512_permutex2var_epi32(l, first, r));
  _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi32(l, second, r));
}

}  // namespace

bool blowfish_lanes_available() {
  static const bool available = __builtin_cpu_supports("avx512f");
  return available;
}

void blowfish_encipher_lanes(const uint32_t (&p)[blowfish_p_words],
                             const uint32_t (&s)[blowfish_s_boxes][blowfish_s_words],
                             const uint8_t* in, uint8_t* out) {
  run_lanes(p, s, in, out, false);
}

void blowfish_decipher_lanes(const uint32_t (&p)[blowfish_p_words],
                             const uint32_t (&s)[blowfish_s_boxes][blowfish_s_words],
                             const uint8_t* in, uint8_t* out) {
  run_lanes(p, s, in, out, true);
}

}  // namespace qr

#pragma GCC diagnostic pop
