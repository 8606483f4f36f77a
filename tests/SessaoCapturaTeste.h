#pragma once
#include "capture/USessaoCaptura.h"
#include "tests/SessaoCapturaTeste.h"

// A capture window's two halves in one object, for tests that set a session up by hand and pass it both as the
// definitions shown and as the open process.
struct TSessaoCaptura : TDefinicoesCaptura, TProcessoCaptura {};
