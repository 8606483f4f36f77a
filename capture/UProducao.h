#pragma once
// Production indexing: a scanner or a multifunction printer drops page images into the capture folder, and
// the operator makes a process of the first images up to the page shown. The pages move into the images
// folder under the process's page names only when it is concluded, and go back when it could not be stored.

#include <string>
#include <vector>

#include "capture/UTipos.h"
#include "foundation/UResultado.h"

// Page images of the capture folder: files with the configured extension of more than 15,000 bytes, in name
// order, leaving out those still being written.
std::vector<std::string> ListaImagensProducao(const std::string& pastaCaptura, const std::string& extensao);

// One page moved from the capture folder into the process.
struct rPaginaMovida {
    std::string Origem;
    std::string Destino;
};

// Moves the first n images (bare names in pastaCaptura) into pastaImagens as the pages 1..n of the first
// document of the process, never over an existing file. Page 1 keeps its file's own extension (extensao only
// for a file without one). On a failed move every page already moved goes back
// under its original name, the document keeps no page, and the result (Arquivo) tells which file failed. The
// moves made are returned in movidas, for DevolveImagensProducao.
rResultado MoveImagensProducao(rProcesso& processo, const std::vector<std::string>& arquivos, int n,
                               const std::string& pastaCaptura, const std::string& pastaImagens,
                               const std::string& extensao, std::vector<rPaginaMovida>& movidas);
// Puts the moved pages back into the capture folder under their original names and empties the first
// document. Arquivo, naming each page, when a page could not go back; the others still do.
rResultado DevolveImagensProducao(rProcesso& processo, const std::vector<rPaginaMovida>& movidas);

// The first two numbers of the version joined by "." ("3.7" for "3.7.0.31"); "0.0" for a version that is not
// numbers.
std::string VersaoResumida(const std::string& versao);
