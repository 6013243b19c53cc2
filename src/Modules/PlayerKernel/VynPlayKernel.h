#pragma once

// The player kernel over libmpv, created through the module factory by VynPlayCenterProgId.
//
// One libmpv player per kernel, made on the user-interface thread. libmpv's wakeup
// callback only posts a drain of its events to that thread's call queue; the drain turns
// them into the kernel's events, so playback never waits for the windows and no libmpv
// call is made from a libmpv callback. Every call into libmpv from the kernel is
// asynchronous, so a call never waits for the player (which may itself wait for a stream
// read). Positions and durations are milliseconds.
//
// Events of one opened file, in order: OnAfterOpen (loaded), OnSetMaxValue (duration
// known), OnPlaying (the first start after Play, and after each Resume), OnAfterPlay (after
// the first OnPlaying only), OnStreamMoved (position changes, at most every 250 ms), then
// OnPlayComplete at its end or OnPlayFailed when it cannot be played. Stop, Close and
// Open end a file by the program's request: that end is OnStop (OnClose follows a Close),
// never a completion or a failure.

#include <QByteArray>
#include <QList>
#include <QPair>

using TVynPlayKernelOptions = QList<QPair<QByteArray, QByteArray>>;

// Makes the kernel known to the module factory. ExtraOptions are libmpv options each
// kernel gets after the program's own (tests give "ao" and "vo" the value "null").
void RegisterPlayerKernelModule(const TVynPlayKernelOptions &extraOptions = {});
