// The data windows: their one table (letter, prompt choice, name and weight
// of each) and the weights WT with the power factor WNORM of a record.
#pragma once

#include <cstdint>

#include "engine/options.h"

namespace spectrum {

/// The weight of sample i (1-based) of a record of n values; t = i - 1 and
/// r = n - 1 as floats, tukeyM the M of the Tukey window, pi the program's pi.
using WindowWeight = float (*)(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r);

/// The weights of the windows, window.cpp.
namespace weights {
float hanning(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r);
float parzen(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r);
float tukey(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r);
float welch(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r);
float minSideLobe(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r);
float maxDecay(int32_t i, int32_t n, int32_t tukeyM, float pi, float t, float r);
}  // namespace weights

/// A data window.
enum class Window { hanning, parzen, tukey, welch, minSideLobe, maxDecay };

/// One window: the dialogue's letter and the prompt's choice, the name the
/// report shows ("Taper applied = Hanning."), and its weight.
struct WindowRow {
  Window id;
  char letter;
  const char* choice;
  const char* name;
  WindowWeight weight;
};

/// Every window, in the order the dialogue offers them.
inline constexpr WindowRow kWindowTable[] = {
    {Window::hanning, 'H', "(H)anning", "Hanning", weights::hanning},
    {Window::parzen, 'P', "(P)arzen", "Parzen", weights::parzen},
    {Window::tukey, 'T', "(T)ukey", "Tukey", weights::tukey},
    {Window::welch, 'W', "(W)elch", "Welch", weights::welch},
    {Window::minSideLobe, 'S', "Min (S)ide Lobe", "Min Side Lobe", weights::minSideLobe},
    {Window::maxDecay, 'D', "Max (D)ecay", "Max Decay", weights::maxDecay},
};
template <>
struct OptionTable<Window> {
  static constexpr const auto& kRows = kWindowTable;
};

/// Length M of each tapered end of the Tukey window: float(n) / 10.0 truncated.
int32_t tukeyLength(int32_t n);

/// Fills wt[0 ... n-1] with the weights of `window` for a record of n values
/// and returns WNORM = sqrt(1 / (sum of squares / n)). tukeyM is M of the
/// Tukey window (ignored by the others); pi is the program's pi. A window of
/// one value has the weight 1 and WNORM 1; n <= 0 fills nothing and gives 1.
float windowWeights(Window window, int32_t n, int32_t tukeyM, float pi, float* wt);

}  // namespace spectrum
