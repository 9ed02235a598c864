#pragma once
// A subwoofer's lists as the subwoofer editor and the acoustic wizard's
// crossover and phase pages show them alike: frequencies in 5 Hz steps from
// 50 Hz, the LFE gain, and the channels its test tone can play in.

#include <QString>

class QComboBox;

// "  85 Hz", "100 Hz": two-digit values padded with two blanks.
QString HertzItem(int hz);
// `count` items from 50 Hz in 5 Hz steps (item i is 50 + 5 x i Hz).
void FillHertzList(QComboBox& list, int count);
// "    0 dB", "+10 dB" (item i is 10 x i dB).
void FillLfeGainList(QComboBox& list);
// "none - OFF", then the selected subwoofer's channels, one entry per slot
// code the engine lists, so an entry's index is the one its test tone
// routing reads; entry 0 shown, without a handler.
void FillSubwooferChannelList(QComboBox& list);
