#pragma once

// The media file types the program names. Stored files and settings keep the ordinal, and
// the media-formats module uses the same number as its format index, so the values below
// must never be reordered.
enum TVynSongType : int {
  mafMP3 = 0,
  mafWMA = 1,
  mafRA = 2,
  mafRM = 3,
  mafRAM = 4,
  mafMNS = 5,
  mafSWF = 6,
  mafM3U = 7,
  mafPLS = 8,
  mafWPL = 9,
  mafRMP = 10,
  mafOgg = 11,
  mafWAV = 12,
  mafSND = 13,
  mafAU = 14,
  mafAIF = 15,
  mafAIFC = 16,
  mafAIFF = 17,
  mafDAT = 18,
  mafMPG = 19,
  mafMPEG = 20,
  mafMPGA = 21,
  mafMPA = 22,
  mafM1V = 23,
  mafMP2 = 24,
  mafMPE = 25,
  mafAVI = 26,
  mafWMV = 27,
  mafASF = 28,
  mafWM = 29,
  mafWMD = 30,
  mafRMJ = 31,
  mafRMS = 32,
  mafMND = 33,
  mafRMM = 34,
  mafR1M = 35,
  mafROM = 36,
  mafRP = 37,
  mafRTX = 38,
  mafRT = 39,
  mafRMVB = 40,
  mafAPE = 41,
  mafCUE = 42,
};

inline constexpr const char *TVynSongTypeNames[] = {
    "mafMP3", "mafWMA", "mafRA",   "mafRM",   "mafRAM",  "mafMNS", "mafSWF", "mafM3U",  "mafPLS",
    "mafWPL", "mafRMP", "mafOgg",  "mafWAV",  "mafSND",  "mafAU",  "mafAIF", "mafAIFC", "mafAIFF",
    "mafDAT", "mafMPG", "mafMPEG", "mafMPGA", "mafMPA",  "mafM1V", "mafMP2", "mafMPE",  "mafAVI",
    "mafWMV", "mafASF", "mafWM",   "mafWMD",  "mafRMJ",  "mafRMS", "mafMND", "mafRMM",  "mafR1M",
    "mafROM", "mafRP",  "mafRTX",  "mafRT",   "mafRMVB", "mafAPE", "mafCUE"};

inline constexpr int TVynSongTypeCount = 43;
static_assert(sizeof(TVynSongTypeNames) / sizeof(TVynSongTypeNames[0]) == TVynSongTypeCount);
