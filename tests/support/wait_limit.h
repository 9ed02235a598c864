#pragma once
// The bound on one wait of a test for another process, a socket, a window or
// a grab. It only ends a test that hangs: generous enough for a machine
// loaded to three times its cores, and no test asserts how long a wait took.

inline constexpr int kTestWaitMs = 90000;
