#pragma once

#include "audiofile/MorseCli.h"

// kvlorb4-morse --forward: decodes as without it, keeps each decoded beacon
// line in the frame history and forwards the frames with the window's
// forwarder. Returns the exit status.
int RunForwarding(const morsecli::Options& options, int argc, char* argv[]);
