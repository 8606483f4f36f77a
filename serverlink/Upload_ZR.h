#pragma once
#include <string>

// Connection test against the capture service. passo receives the step reached and, on failure, the error;
// true exactly when the server echoes "Teste". Never throws.
bool TestaConexao(std::string& passo);
