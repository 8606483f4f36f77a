#pragma once
#include <cstdint>
#include <string>

class ServicosSistemaInicio;
struct TEstacao;

// Prepares the station of the file ini before the login, into the context: configuration, trace, folders, database
// and disk space. sistema tells whether another program's export run holds its marker.
bool InicializaSistema(TEstacao& estacao, const std::string& modo, bool verificaTabelas, bool interativo,
                       const std::string& ini, ServicosSistemaInicio& sistema);

// Diretorio + "Tmp" + mode word: the private folder of a mode.
std::string PastaPrivada(const TEstacao& estacao, const std::string& modo);
void CriaDiretorios(TEstacao& estacao, const std::string& pastaPrivada);
// Deletes the files of the folder; sub-folders stay.
void LimpaDiretorio(const std::string& pasta);
bool VerificaEspacoDisco(const TEstacao& estacao, const std::string& pasta, bool interativo);
// The same check before a process is concluded: below 200 MB the operator is told that the process stays open and
// that "Concluir" again is enough once there is room.
bool VerificaEspacoDiscoConclusao(const TEstacao& estacao, const std::string& pasta);
// Size of the last regular, visible file matching the path (which may hold * and ?); 0 when none.
int64_t TamanhoArquivo(const std::string& caminho);
