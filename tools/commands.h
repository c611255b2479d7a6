// The table of zmtool's subcommands. Add a command: declare its entry point
// here and list it in kZmToolCommands.
#pragma once

#include "tools/zmtool.h"

// One entry point for each named row of the table below, all with the same argc and argv shape, so
// that a single function pointer type can hold them. ZmToolGenData is the exception: it has no
// row, as "gen" leads to ZmToolGen.
int ZmToolPak(int argc, char** argv);
int ZmToolKec(int argc, char** argv);
int ZmToolNif(int argc, char** argv);
int ZmToolImg(int argc, char** argv);
int ZmToolGen(int argc, char** argv);
int ZmToolGenData(int argc, char** argv);  // gen img|font|card|nif; -1 for another generator
int ZmToolCard(int argc, char** argv);
int ZmToolTrack(int argc, char** argv);
int ZmToolCar(int argc, char** argv);

// Rows hold the name, the usage text and the entry point. The row of nulls is the end mark, so a
// new command goes above it. Neighbouring string pieces join with nothing between them, so a text
// split over lines needs its own space at the joint.
inline constexpr ZmToolCommand kZmToolCommands[] = {
    {"pak", "pak list PACK | pak extract PACK DIR | pak build DIR PACK [--compress] (names are stored upper-case)",
     ZmToolPak},
    {"kec",
     "kec [--root DIR] [--under CLASS] [--write] FILE... | kec [--root DIR] --save FILE (a host path's folder is the "
     "root "
     "when none is given)",
     ZmToolKec},
    {"nif", "nif FILE [--resave OUT] | nif FILE --render OUT.png [--frames N] [--data DIR]", ZmToolNif},
    {"img", "img IN OUT.tga", ZmToolImg},
    {"gen",
     "gen dsp SPEC OUT | gen dsp --decode IN OUT.wav | gen snd SPEC DIR | gen img [--record] SPEC OUT | gen font "
     "SPEC OUT.fnt | gen card DIR | gen nif SPEC OUT",
     ZmToolGen},
    {"card", "card list IMAGE | card cat IMAGE NAME | card put IMAGE SAVE FILE", ZmToolCard},
    {"track",
     "track types FILE.kec [--points N] | build TYPES.kec TRACK.kec [--full] [--write OUT.kec] [--walk "
     "ID,LANE,FRACTION,STEP,COUNT] (piece types; a track rebuilt, measured and written)",
     ZmToolTrack},
    {"car",
     "car TYPES.kec TRACK.kec CAR.kec [--cars N] [--throttle T[,T...]] [--lane FRAME:CAR:LANE]... [--frames N] "
     "[--every K] [--seed S] [--laps N] (cars driven round a rebuilt track)",
     ZmToolCar},
    {nullptr, nullptr, nullptr},  // end of table
};
