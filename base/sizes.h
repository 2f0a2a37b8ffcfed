// Sizes of the fixed buffers that several layers share.
#pragma once

// Paths hold at most 259 characters and the NUL.
constexpr int kPathRoom = 260;
