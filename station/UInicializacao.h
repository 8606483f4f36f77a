#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Prepares the station before the login: configuration, trace, folders, database and disk space.
bool InicializaSistema(const std::string& modo, bool verificaTabelas, bool interativo, const std::string& ini);

// Diretorio + "Tmp" + mode word: the private folder of a mode.
std::string PastaPrivada(const std::string& modo);
void CriaDiretorios(const std::string& pastaPrivada);
// Deletes the files of the folder; sub-folders stay.
void LimpaDiretorio(const std::string& pasta);
bool VerificaEspacoDisco(const std::string& pasta, bool interativo);
// The same check before a process is concluded: below 200 MB the operator is told that the process stays open and
// that "Concluir" again is enough once there is room.
bool VerificaEspacoDiscoConclusao(const std::string& pasta);
// Size of the last regular, visible file matching the path (which may hold * and ?); 0 when none.
int64_t TamanhoArquivo(const std::string& caminho);

// Free bytes of the file system holding a folder; tests put their own probe in place.
using SondaEspacoLivre = std::function<std::optional<uint64_t>(const std::string& pasta)>;
void DefineSondaEspacoLivre(SondaEspacoLivre sonda);
// Tells whether another program's export run holds its marker; tests put their own probe in place.
void DefineSondaExportacao(std::function<bool()> sonda);
