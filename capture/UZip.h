#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The zip archives of the station (process packages and their inner "Attachs.zip") over libzip: standard ZIP,
// members under bare names, Deflate at level 9 and, with a password, the traditional PKWARE encryption that
// the server and the older stations read.

class ErroZip : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes a new archive member by member; nothing reaches the disk before Fecha. An archive that was not
// closed is discarded, leaving no file behind.
class TEscritorZip {
  public:
    // Replaces any file at caminho when closed. senha empty: members without encryption.
    TEscritorZip(const std::string& caminho, const std::string& senha);
    ~TEscritorZip();
    TEscritorZip(const TEscritorZip&) = delete;
    TEscritorZip& operator=(const TEscritorZip&) = delete;

    // The file is read when the archive is closed. Throws ErroZip (a name already in the archive, a name
    // that is not bare).
    void AdicionaArquivo(const std::string& nomeMembro, const std::string& arquivo);
    void AdicionaDados(const std::string& nomeMembro, const std::string& dados);
    // Compresses (the files side by side) and writes everything; throws ErroZip with libzip's reason.
    void Fecha();

  private:
    void Reserva(const std::string& nomeMembro);
    void Adiciona(const std::string& nomeMembro, struct zip_source* fonte, bool comprimido = false);
    void Configura(long long indice, const std::string& nomeMembro, bool comprimido);
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

struct rMembroZip {
    std::string Nome;
    unsigned long long Tamanho = 0;
    unsigned long long TamanhoComprimido = 0;
    // ZIP method numbers: 8 Deflate, 0 stored.
    int Compressao = 0;
    // libzip's encryption codes: 0 none, 1 traditional PKWARE.
    int Criptografia = 0;
};

// Reads an archive with an optional password. Members whose name is not bare (see NomeMembroAceitavel) are
// refused: they are neither listed nor read.
class TLeitorZip {
  public:
    // Throws ErroZip when the file is missing or is not a consistent archive.
    TLeitorZip(const std::string& caminho, const std::string& senha);
    ~TLeitorZip();
    TLeitorZip(const TLeitorZip&) = delete;
    TLeitorZip& operator=(const TLeitorZip&) = delete;

    // Number of entries of the central directory, refused ones included.
    long long QuantidadeEntradas() const;
    // The acceptable members in archive order.
    const std::vector<rMembroZip>& Membros() const { return membros_; }
    bool Contem(const std::string& nome) const;
    // The member's whole content, its checksum verified. Throws ErroZip (no such member, refused name,
    // wrong password, damaged data, more than limite bytes, whatever its header says).
    std::string Le(const std::string& nome, unsigned long long limite = ~0ull) const;

  private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
    std::vector<rMembroZip> membros_;
};

// A member name that stays inside its folder on any system: not empty, not "." or "..", without "/" or "\"
// (so ".." can be no part of a path either). Names like "a..b.pdf" are ordinary file names.
bool NomeMembroAceitavel(const std::string& nome);
