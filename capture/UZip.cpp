#include "capture/UZip.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

struct TEscritorZip::Estado {
    zip_t* zip = nullptr;
    std::string caminho;
    std::string senha;
    // Buffers handed to libzip must live until the archive is closed.
    std::vector<std::unique_ptr<std::string>> dados;
};

struct TLeitorZip::Estado {
    zip_t* zip = nullptr;
    std::string senha;
};

namespace {

std::string MensagemErro(int codigo) {
    zip_error_t erro;
    zip_error_init_with_code(&erro, codigo);
    std::string texto = zip_error_strerror(&erro);
    zip_error_fini(&erro);
    return texto;
}

} // namespace

bool NomeMembroAceitavel(const std::string& nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find_first_of("/\\") == std::string::npos;
}

TEscritorZip::TEscritorZip(const std::string& caminho, const std::string& senha) : estado_(new Estado) {
    int codigo = 0;
    estado_->zip = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
    if (!estado_->zip)
        throw ErroZip("Não foi possível criar " + caminho + ": " + MensagemErro(codigo));
    estado_->caminho = caminho;
    estado_->senha = senha;
}

TEscritorZip::~TEscritorZip() {
    if (estado_->zip)
        zip_discard(estado_->zip);
}

void TEscritorZip::Configura(long long indice, const std::string& nomeMembro) {
    zip_t* zip = estado_->zip;
    const auto i = static_cast<zip_uint64_t>(indice);
    if (zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 9) != 0)
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
    if (!estado_->senha.empty() && zip_file_set_encryption(zip, i, ZIP_EM_TRAD_PKWARE, estado_->senha.c_str()) != 0)
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
}

void TEscritorZip::AdicionaArquivo(const std::string& nomeMembro, const std::string& arquivo) {
    if (!NomeMembroAceitavel(nomeMembro))
        throw ErroZip("Nome de membro inválido: " + nomeMembro);
    zip_t* zip = estado_->zip;
    zip_source_t* fonte = zip_source_file(zip, arquivo.c_str(), 0, -1);
    if (!fonte)
        throw ErroZip(arquivo + ": " + zip_strerror(zip));
    const zip_int64_t indice = zip_file_add(zip, nomeMembro.c_str(), fonte, ZIP_FL_ENC_GUESS);
    if (indice < 0) {
        zip_source_free(fonte);
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
    }
    Configura(indice, nomeMembro);
}

void TEscritorZip::AdicionaDados(const std::string& nomeMembro, const std::string& dados) {
    if (!NomeMembroAceitavel(nomeMembro))
        throw ErroZip("Nome de membro inválido: " + nomeMembro);
    zip_t* zip = estado_->zip;
    estado_->dados.push_back(std::make_unique<std::string>(dados));
    const std::string& guardado = *estado_->dados.back();
    zip_source_t* fonte = zip_source_buffer(zip, guardado.data(), guardado.size(), 0);
    if (!fonte)
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
    const zip_int64_t indice = zip_file_add(zip, nomeMembro.c_str(), fonte, ZIP_FL_ENC_GUESS);
    if (indice < 0) {
        zip_source_free(fonte);
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
    }
    Configura(indice, nomeMembro);
}

void TEscritorZip::Fecha() {
    zip_t* zip = estado_->zip;
    if (zip_close(zip) != 0) {
        std::string motivo = zip_strerror(zip);
        zip_discard(zip);
        estado_->zip = nullptr;
        throw ErroZip("Falha ao gravar " + estado_->caminho + ": " + motivo);
    }
    estado_->zip = nullptr;
    // A package holds a customer's documents and index values: the station user's alone.
    if (chmod(estado_->caminho.c_str(), 0600) != 0)
        throw ErroZip("Falha ao proteger " + estado_->caminho + ": " + std::strerror(errno));
}

TLeitorZip::TLeitorZip(const std::string& caminho, const std::string& senha) : estado_(new Estado) {
    int codigo = 0;
    estado_->zip = zip_open(caminho.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo);
    if (!estado_->zip)
        throw ErroZip("Não foi possível abrir " + caminho + ": " + MensagemErro(codigo));
    estado_->senha = senha;
    const zip_int64_t total = zip_get_num_entries(estado_->zip, 0);
    for (zip_int64_t i = 0; i < total; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(estado_->zip, static_cast<zip_uint64_t>(i), 0, &info) != 0 || !info.name)
            continue;
        rMembroZip membro;
        membro.Nome = info.name;
        if (!NomeMembroAceitavel(membro.Nome))
            continue;
        membro.Tamanho = info.size;
        membro.TamanhoComprimido = info.comp_size;
        membro.Compressao = info.comp_method;
        membro.Criptografia = info.encryption_method;
        membros_.push_back(membro);
    }
}

TLeitorZip::~TLeitorZip() {
    if (estado_->zip)
        zip_close(estado_->zip);
}

long long TLeitorZip::QuantidadeEntradas() const {
    return zip_get_num_entries(estado_->zip, 0);
}

bool TLeitorZip::Contem(const std::string& nome) const {
    for (const rMembroZip& m : membros_)
        if (m.Nome == nome)
            return true;
    return false;
}

std::string TLeitorZip::Le(const std::string& nome, unsigned long long limite) const {
    const rMembroZip* membro = nullptr;
    for (const rMembroZip& m : membros_)
        if (m.Nome == nome)
            membro = &m;
    if (!membro)
        throw ErroZip("Membro não encontrado: " + nome);
    const std::string grande = nome + ": maior que o limite de " + std::to_string(limite) + " bytes";
    if (membro->Tamanho > limite)
        throw ErroZip(grande);
    zip_t* zip = estado_->zip;
    const zip_int64_t indice = zip_name_locate(zip, nome.c_str(), 0);
    if (indice < 0)
        throw ErroZip("Membro não encontrado: " + nome);
    const char* senha = membro->Criptografia != ZIP_EM_NONE ? estado_->senha.c_str() : nullptr;
    zip_file_t* arquivo = zip_fopen_index_encrypted(zip, static_cast<zip_uint64_t>(indice), 0, senha);
    if (!arquivo)
        throw ErroZip(nome + ": " + zip_strerror(zip));
    std::string dados;
    dados.reserve(membro->Tamanho);
    char bloco[65536];
    zip_int64_t lidos = 0;
    while ((lidos = zip_fread(arquivo, bloco, sizeof bloco)) > 0) {
        // A member may hold more than its header says.
        if (dados.size() + static_cast<size_t>(lidos) > limite) {
            zip_fclose(arquivo);
            throw ErroZip(grande);
        }
        dados.append(bloco, static_cast<size_t>(lidos));
    }
    std::string motivo = lidos < 0 ? zip_file_strerror(arquivo) : "";
    // Closing reports a checksum that does not match.
    if (zip_fclose(arquivo) != 0 && motivo.empty())
        motivo = "dados danificados";
    if (!motivo.empty())
        throw ErroZip(nome + ": " + motivo);
    if (dados.size() != membro->Tamanho)
        throw ErroZip(nome + ": tamanho diferente do registrado");
    return dados;
}
