// The shared 25 ms timer: one periodic multimedia timer that calls each of its clients
// back at the client's own interval, on the timer's thread. The system timer resolution
// is held at 25 ms while the timer runs.
#pragma once

#include <cstdint>
#include <functional>

struct TZelTimerClient;
using PZelTimerClient = TZelTimerClient*;
// Called on the timer thread with the list locked: keep it short, and add or remove no
// client from inside it.
using TZelTimerProc = std::function<void(PZelTimerClient Client, void* Owner)>;

struct TZelTimerClient {
  int32_t Interval;     // ms, at least 25
  void* Owner;          // handed to Proc
  TZelTimerProc Proc;
  int32_t PauseCount;   // a client with a count above 0 is skipped
  int32_t Elapsed;      // ms since the last call; cleared while paused
  TZelTimerClient* Next;
};

constexpr int32_t ZelTimerPeriod = 25;

// The first client starts the timer; none when no multimedia timer can be had.
PZelTimerClient AddTimerClient(int32_t Interval, bool Paused, TZelTimerProc Proc, void* Owner);
void PauseTimerClient(PZelTimerClient Client);
void ResumeTimerClient(PZelTimerClient Client);
// Unlinks and frees Client (one that is not in the list is left alone); the last one
// stops the timer, waiting for a tick in progress to end first.
void RemoveTimerClient(PZelTimerClient Client);
// The unit's shut-down: stops the timer even when clients remain; they are forgotten,
// and a later RemoveTimerClient finds nothing to do.
void KillSharedTimer();

// What tests look at: the running multimedia timer (0 when none) and the client count.
unsigned SharedTimerId();
int32_t TimerClientCount();
// One tick as the timer thread runs it: each unpaused client ages by 25 ms and is called
// once its interval has passed. A tick that finds another still running does nothing.
void SharedTimerTick();
