#pragma once
// The one function of libwizard.so. The main program calls it from the login of an unregistered station.

// Runs the set-up wizard over the station configuration file; true when the station has been registered,
// synchronised and configured, false when the operator cancelled or the wizard failed.
extern "C" __attribute__((visibility("default"))) bool WizardVentrix(const char* iniFileName) noexcept;
