#include "util/rehearsal.h"

namespace {

int g_rehearsals = 0;

}  // namespace

RehearsalFrames::RehearsalFrames() { ++g_rehearsals; }
RehearsalFrames::~RehearsalFrames() { --g_rehearsals; }
bool InRehearsal() { return g_rehearsals > 0; }
