#pragma once

// Where the stand-in program and the tests that place it meet: files beside
// each copy of the program, named after that copy.
namespace standin {

// "<program>.steering": lines "key=value" with the keys below.
inline constexpr char STEERING_SUFFIX[] = ".steering";
inline constexpr char DELAY_KEY[] = "delayMilliseconds";
inline constexpr char EXIT_CODE_KEY[] = "exitCode";
// "<program>.received": the arguments of the last run, one a line. Written
// aside and renamed, so it appears whole.
inline constexpr char RECEIVED_SUFFIX[] = ".received";
inline constexpr char PART_SUFFIX[] = ".part";

}  // namespace standin
