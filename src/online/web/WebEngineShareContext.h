#pragma once

// The OpenGL context the web engine shares textures through, made when the first page needs
// it rather than with the application object.
//
// QtWebEngine wants a global share context before its first profile exists; left to
// itself (Qt::AA_ShareOpenGLContexts, or the engine's own start routine) it makes one while
// the application object is constructed, which costs the program's start tens of
// megabytes of driver state even when no page is ever shown. A program that calls
// DeferWebEngineShareContext before its application object exists gets that context from
// MakeWebEngineShareContext instead, which every maker of a profile calls first
// (VynWebProfile, the hidden browser's MakeBrowser). Without the deferral
// MakeWebEngineShareContext does nothing: the engine made the context at start.
//
// UI thread only.

// Before the application object: sets Qt::AA_ShareOpenGLContexts and holds the place of
// the share context (an OpenGL context not yet made), so neither the application nor the
// web engine makes one at start.
void DeferWebEngineShareContext();

// Makes the deferred share context (once), as the web engine would have at start; does
// nothing when nothing was deferred, or when the web views are drawn in software.
void MakeWebEngineShareContext();

// Before the application object: Qt Quick draws the web views in software, so the engine
// composites its pages in software too and never needs the share context.
//
// A view drawn through OpenGL is a texture-based widget: the first one that enters a
// top-level window made for plain drawing has Qt destroy that window's native window and
// make it again for OpenGL (the main window blinks out and comes back as a new window,
// for a second or more), and the window then holds an OpenGL context of its own. A view
// drawn in software paints into its window like any other widget: the window stays as it
// is, and the process holds no OpenGL context, before or after the first page.
void DrawWebViewsInSoftware();
