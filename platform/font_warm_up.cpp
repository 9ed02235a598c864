/*
 * Runs FcInit on a thread from construction; Finish or destruction joins it.
 */
#include "platform/font_warm_up.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmUp::FontConfigWarmUp() : reader_([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() { Finish(); }

void FontConfigWarmUp::Finish() {
  if (reader_.joinable()) reader_.join();
}
