/*
 * Keeps two nesting counts, each true while positive; constructing a RehearsalFrames also counts
 * one SketchDraws.
 */
#include "util/rehearsal.h"

namespace {

int g_sketches = 0;
int g_rehearsals = 0;

}  // namespace

SketchDraws::SketchDraws() { ++g_sketches; }
SketchDraws::~SketchDraws() { --g_sketches; }
bool SketchingDraws() { return g_sketches > 0; }

RehearsalFrames::RehearsalFrames() { ++g_rehearsals; }
RehearsalFrames::~RehearsalFrames() { --g_rehearsals; }
bool InRehearsal() { return g_rehearsals > 0; }
