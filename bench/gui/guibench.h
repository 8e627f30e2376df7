// guibench.h - what the benchmarks of the graphical client share: a clock,
// a private Xvfb unless DISPLAY is set, a scratch home with stand-in
// programs on PATH, and the client's start-up in the benchmark's process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

using Clock = std::chrono::steady_clock;

// Seconds since start.
double since(Clock::time_point start);

// Lets the toolkit handle what is pending.
void pumpEvents();

// The surroundings of one benchmark run.
struct GuiBench {
    pid_t xvfb = -1;   // the private Xvfb, -1 when DISPLAY was set
    std::string root;  // the scratch home; bin below it holds the stand-ins
};

// Starts an Xvfb unless DISPLAY is set and makes the scratch home
// /tmp/<name>.XXXXXX with an empty bin and a .tavorc for fam1 and bob.
GuiBench guiBenchOpen(const char *name);
// Writes the stand-in program bin/<program> of the bench, executable.
void guiBenchProgram(const GuiBench &bench, const char *program, const std::string &script);
// Points HOME at the home and PATH at its bin, and enters the home; 0, or 2
// when the home cannot be entered.
int guiBenchEnter(const GuiBench &bench);
// Starts the client with forkCM off and handles its first events; 0, or 3
// when it did not start.
int guiBenchStartClient();
// Removes the home and stops the Xvfb.
void guiBenchClose(GuiBench &bench);
