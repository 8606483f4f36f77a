/*
 * Wraps libzip for the station's archives. TEscritorZip queues members in order and writes nothing
 * until Fecha. Fecha takes regular files up to 256 MiB of input in total, deflates them on worker
 * threads, and passes them to libzip through a callback source. That source waits for each member
 * and hands over its bytes as already compressed. libzip itself compresses the remaining files and
 * the buffers while zip_close writes the archive. TLeitorZip lists the members with acceptable
 * names when it opens, then reads them one at a time with a size limit, the checksum checked on
 * close.
 */
#include "capture/UZip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

// A file member deflated before the archive is written, with the very settings libzip uses for level 9, so that
// the members of an archive compress side by side and the archive is the one libzip alone would write.
struct rMembroComprimido {
    std::string arquivo;
    // Holds capacidade bytes, of which the first usados are deflate output.
    std::unique_ptr<unsigned char[]> comprimido;
    zip_uint64_t capacidade = 0;
    zip_uint64_t usados = 0;
    // crc and tamanho describe the uncompressed bytes as they were actually read, not the size
    // stat reported.
    uLong crc = 0;
    zip_uint64_t tamanho = 0;
    // Non-empty once reading or deflating fails; it is the member's only failure signal.
    std::string erro;
    zip_stat_t origem{};
    zip_file_attributes_t atributos{};
    // Read position of FonteComprimida inside comprimido.
    zip_uint64_t lidos = 0;
    zip_error_t zerro{};
    // Set by the thread that deflated it; the archive's writing waits for it.
    std::mutex trava;
    std::condition_variable feito;
    bool pronto = false;
};

} // namespace

struct TEscritorZip::Estado {
    zip_t* zip = nullptr;
    std::string caminho;
    // Empty means no member is encrypted.
    std::string senha;
    // The members in order, added to the archive when it is closed: a file (comprimido set when it is deflated
    // ahead) or a buffer.
    struct rPendente {
        std::string nome;
        std::string arquivo;
        std::unique_ptr<std::string> dados;
        std::unique_ptr<rMembroComprimido> comprimido;
    };
    std::vector<rPendente> pendentes;
    // Every name reserved so far, so that a duplicate is refused before it is queued.
    std::set<std::string> nomes;
};

struct TLeitorZip::Estado {
    zip_t* zip = nullptr;
    std::string senha;
};

namespace {

// Beyond this much input the files go to libzip as they are, read while the archive is written: the deflated
// members are held in memory until then.
constexpr zip_uint64_t kBytesComprimidosAntes = zip_uint64_t{256} << 20;
// Deflate's flag bits for the maximum level in the general purpose bit field.
constexpr zip_uint16_t kBitsNivelMaximo = 0x0002;
// Both level bits, cleared before the maximum-level bit is set.
constexpr zip_uint16_t kMascaraNivel = 0x0006;

// Reads the file in 64 KiB blocks, computing its CRC-32 and size while deflating. It returns false
// with erro set on failure.
bool Deflate(rMembroComprimido& m) {
    FILE* f = std::fopen(m.arquivo.c_str(), "rb");
    if (!f) {
        m.erro = m.arquivo + ": " + std::strerror(errno);
        return false;
    }
    z_stream z{};
    // Level 9, raw deflate, memory level 9, default strategy: libzip's own settings.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fclose(f);
        m.erro = m.arquivo + ": falha ao iniciar a compressão";
        return false;
    }
    // Deflated straight into one buffer of the bound for the file's size; it grows if the file did.
    m.capacidade = deflateBound(&z, static_cast<uLong>(m.origem.size)) + 1024;
    m.comprimido = std::make_unique_for_overwrite<unsigned char[]>(m.capacidade);
    unsigned char entrada[64 * 1024];
    m.crc = crc32(0, nullptr, 0);
    int fluxo = Z_NO_FLUSH;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // New input is read only when the last block is consumed and the stream is not yet
        // finishing. A short read means end of file and switches to Z_FINISH; an empty file reads
        // 0 bytes and finishes at once.
        if (z.avail_in == 0 && fluxo == Z_NO_FLUSH) {
            const size_t n = std::fread(entrada, 1, sizeof entrada, f);
            if (n < sizeof entrada && std::ferror(f)) {
                m.erro = m.arquivo + ": " + std::strerror(errno);
                break;
            }
            m.crc = crc32_z(m.crc, entrada, n);
            m.tamanho += n;
            z.next_in = entrada;
            z.avail_in = static_cast<uInt>(n);
            if (n < sizeof entrada)
                fluxo = Z_FINISH;
        }
        // The output buffer is full, so it doubles with its content copied: a file that grew past
        // its stat size still fits.
        if (z.total_out == m.capacidade) {
            auto maior = std::make_unique_for_overwrite<unsigned char[]>(m.capacidade * 2);
            std::memcpy(maior.get(), m.comprimido.get(), m.capacidade);
            m.comprimido = std::move(maior);
            m.capacidade *= 2;
        }
        z.next_out = m.comprimido.get() + z.total_out;
        // avail_out is a uInt, so each call offers at most 1 GiB of the remaining buffer.
        z.avail_out = static_cast<uInt>(std::min<zip_uint64_t>(m.capacidade - z.total_out, 1u << 30));
        rc = deflate(&z, fluxo);
        if (rc == Z_STREAM_ERROR) {
            m.erro = m.arquivo + ": falha na compressão";
            break;
        }
    }
    // The bytes deflated so far are recorded even after a failure; erro decides whether they are
    // used.
    m.usados = z.total_out;
    deflateEnd(&z);
    std::fclose(f);
    return m.erro.empty();
}

void DeflateEAvisa(rMembroComprimido& m) {
    Deflate(m);
    // pronto is set under the mutex, so Espera cannot miss the notification.
    std::lock_guard<std::mutex> trava(m.trava);
    m.pronto = true;
    m.feito.notify_all();
}

// Blocks until the member's thread is done. On failure it records a read error for libzip to
// report, which makes zip_close fail.
bool Espera(rMembroComprimido& m) {
    std::unique_lock<std::mutex> trava(m.trava);
    m.feito.wait(trava, [&] { return m.pronto; });
    if (m.erro.empty())
        return true;
    zip_error_set(&m.zerro, ZIP_ER_READ, EIO);
    return false;
}

// libzip callback source that serves the pre-deflated bytes. Because STAT reports the Deflate
// method, the compressed size and the CRC, libzip stores the bytes as they are instead of
// compressing them again.
zip_int64_t FonteComprimida(void* estado, void* dados, zip_uint64_t tamanho, zip_source_cmd_t comando) {
    auto& m = *static_cast<rMembroComprimido*>(estado);
    switch (comando) {
    case ZIP_SOURCE_OPEN:
        // A reopened source reads again from the start.
        m.lidos = 0;
        return Espera(m) ? 0 : -1;
    case ZIP_SOURCE_READ: {
        // Returning 0 once every byte is served tells libzip the data has ended.
        const zip_uint64_t n = std::min<zip_uint64_t>(tamanho, m.usados - m.lidos);
        std::memcpy(dados, m.comprimido.get() + m.lidos, n);
        m.lidos += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, dados, tamanho, &m.zerro);
        if (!st || !Espera(m))
            return -1;
        zip_stat_init(st);
        // The modification time is passed on only when the file's own stat had one.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD | (m.origem.valid & ZIP_STAT_MTIME);
        st->size = m.tamanho;
        st->comp_size = m.usados;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = static_cast<zip_uint32_t>(m.crc);
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = m.origem.mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* a = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, dados, tamanho, &m.zerro);
        if (!a)
            return -1;
        *a = m.atributos;
        return sizeof(zip_file_attributes_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m.zerro, dados, tamanho);
    case ZIP_SOURCE_SUPPORTS:
        // Only the commands in this bitmap are sent to the callback; the list ends with -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        zip_error_set(&m.zerro, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// What libzip's own file source tells of the file: its time and its attributes.
bool LeOrigem(rMembroComprimido& m) {
    zip_error_t erro;
    zip_error_init(&erro);
    zip_source_t* fonte = zip_source_file_create(m.arquivo.c_str(), 0, -1, &erro);
    bool ok = fonte != nullptr;
    if (ok) {
        zip_stat_init(&m.origem);
        zip_file_attributes_init(&m.atributos);
        ok = zip_source_stat(fonte, &m.origem) == 0 && zip_source_get_file_attributes(fonte, &m.atributos) == 0;
        if (!ok)
            m.erro = m.arquivo + ": " + zip_error_strerror(zip_source_error(fonte));
        zip_source_free(fonte);
    } else {
        m.erro = m.arquivo + ": " + zip_error_strerror(&erro);
    }
    zip_error_fini(&erro);
    // Without valid flags from the source, the flags start from zero before the level bits are
    // set.
    if ((m.atributos.valid & ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS) == 0) {
        m.atributos.general_purpose_bit_flags = 0;
        m.atributos.general_purpose_bit_mask = 0;
    }
    m.atributos.valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
    // The level bits are replaced by the maximum-level bit: flags 0x0806 become 0x0802. The header
    // then matches what libzip writes for level 9.
    m.atributos.general_purpose_bit_flags =
        static_cast<zip_uint16_t>((m.atributos.general_purpose_bit_flags & ~kMascaraNivel) | kBitsNivelMaximo);
    m.atributos.general_purpose_bit_mask |= kMascaraNivel;
    return ok;
}

// Deflates the members on a few threads, in archive order, while the archive is written; ends when all are done.
class TCompressores {
  public:
    explicit TCompressores(std::vector<rMembroComprimido*> membros) : membros_(std::move(membros)) {
        // One thread per member, at most the hardware count clamped to 1..4: 10 members on 8 cores
        // gives 4 threads, 2 members give 2, and no member gives none.
        const size_t n = std::min<size_t>(membros_.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        try {
            for (size_t t = 0; t < n; ++t)
                threads_.emplace_back([this] { Trabalha(); });
        } catch (const std::system_error&) {
            // Without threads of its own, the caller deflates them all before the writing.
            if (threads_.empty())
                Trabalha();
        }
    }
    // Joining here means no thread outlives the members it deflates, even when Fecha throws.
    ~TCompressores() {
        for (std::thread& t : threads_)
            t.join();
    }
    TCompressores(const TCompressores&) = delete;
    TCompressores& operator=(const TCompressores&) = delete;

  private:
    // The atomic fetch-add hands each index to exactly one thread, in archive order, so the
    // earliest members finish first, as zip_close reaches them.
    void Trabalha() {
        for (size_t i = proximo_++; i < membros_.size(); i = proximo_++)
            DeflateEAvisa(*membros_[i]);
    }

    std::vector<rMembroComprimido*> membros_;
    std::atomic<size_t> proximo_{0};
    std::vector<std::thread> threads_;
};

std::string MensagemErro(int codigo) {
    zip_error_t erro;
    zip_error_init_with_code(&erro, codigo);
    std::string texto = zip_error_strerror(&erro);
    zip_error_fini(&erro);
    return texto;
}

} // namespace

bool NomeMembroAceitavel(const std::string& nome) {
    // "a..b.pdf" passes and "a/b" fails.
    return !nome.empty() && nome != "." && nome != ".." && nome.find_first_of("/\\") == std::string::npos;
}

TEscritorZip::TEscritorZip(const std::string& caminho, const std::string& senha) : estado_(new Estado) {
    int codigo = 0;
    // ZIP_TRUNCATE only takes effect at close; until then the existing file is left as it is.
    estado_->zip = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
    if (!estado_->zip)
        throw ErroZip("Não foi possível criar " + caminho + ": " + MensagemErro(codigo));
    estado_->caminho = caminho;
    estado_->senha = senha;
}

TEscritorZip::~TEscritorZip() {
    // After a close, successful or not, zip is null and nothing is discarded here.
    if (estado_->zip)
        zip_discard(estado_->zip);
}

// A member deflated ahead keeps libzip's default method, which takes the source's own: naming the method again
// would have libzip inflate and deflate it anew.
void TEscritorZip::Configura(long long indice, const std::string& nomeMembro, bool comprimido) {
    zip_t* zip = estado_->zip;
    const auto i = static_cast<zip_uint64_t>(indice);
    if (!comprimido && zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 9) != 0)
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
    if (!estado_->senha.empty() && zip_file_set_encryption(zip, i, ZIP_EM_TRAD_PKWARE, estado_->senha.c_str()) != 0)
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
}

void TEscritorZip::AdicionaArquivo(const std::string& nomeMembro, const std::string& arquivo) {
    Reserva(nomeMembro);
    estado_->pendentes.push_back({nomeMembro, arquivo, nullptr, nullptr});
}

// The bytes are copied and kept in the queue until close, because zip_source_buffer reads them
// during zip_close.
void TEscritorZip::AdicionaDados(const std::string& nomeMembro, const std::string& dados) {
    Reserva(nomeMembro);
    estado_->pendentes.push_back({nomeMembro, {}, std::make_unique<std::string>(dados), nullptr});
}

void TEscritorZip::Reserva(const std::string& nomeMembro) {
    if (!NomeMembroAceitavel(nomeMembro))
        throw ErroZip("Nome de membro inválido: " + nomeMembro);
    // A duplicate is refused with libzip's own "exists" message.
    if (!estado_->nomes.insert(nomeMembro).second)
        throw ErroZip(nomeMembro + ": " + MensagemErro(ZIP_ER_EXISTS));
}

// A null source means its creation failed, so libzip's current error is reported. If the add
// fails, the source is freed here; once added, libzip owns it.
void TEscritorZip::Adiciona(const std::string& nomeMembro, zip_source_t* fonte, bool comprimido) {
    zip_t* zip = estado_->zip;
    if (!fonte)
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
    const zip_int64_t indice = zip_file_add(zip, nomeMembro.c_str(), fonte, ZIP_FL_ENC_GUESS);
    if (indice < 0) {
        zip_source_free(fonte);
        throw ErroZip(nomeMembro + ": " + zip_strerror(zip));
    }
    Configura(indice, nomeMembro, comprimido);
}

void TEscritorZip::Fecha() {
    zip_t* zip = estado_->zip;
    std::vector<rMembroComprimido*> antes;
    zip_uint64_t bytes = 0;
    for (Estado::rPendente& p : estado_->pendentes) {
        struct stat info {};
        // Buffers, files that cannot be stated and non-regular files are left to libzip's own
        // handling, so their errors surface at close.
        if (p.dados || stat(p.arquivo.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        bytes += static_cast<zip_uint64_t>(info.st_size);
        // The loop stops at the first file that pushes the total past the limit. With files of 200
        // then 100 MiB, only the first is deflated ahead, and every later file, however small,
        // goes to libzip as it is.
        if (bytes > kBytesComprimidosAntes)
            break;
        p.comprimido = std::make_unique<rMembroComprimido>();
        p.comprimido->arquivo = p.arquivo;
        // A failure here throws before any thread starts.
        if (!LeOrigem(*p.comprimido))
            throw ErroZip(p.comprimido->erro);
        antes.push_back(p.comprimido.get());
    }
    // Threads start here and deflate while the loop below adds the sources; zip_close reads them
    // through FonteComprimida, waiting for each in turn.
    const TCompressores compressores(antes);
    for (Estado::rPendente& p : estado_->pendentes) {
        if (p.comprimido)
            Adiciona(p.nome, zip_source_function(zip, FonteComprimida, p.comprimido.get()), true);
        else if (p.dados)
            Adiciona(p.nome, zip_source_buffer(zip, p.dados->data(), p.dados->size(), 0));
        else
            Adiciona(p.nome, zip_source_file(zip, p.arquivo.c_str(), 0, -1));
    }
    if (zip_close(zip) != 0) {
        std::string motivo = zip_strerror(zip);
        // The last pre-deflated member that failed supplies its own reason in place of libzip's.
        for (const rMembroComprimido* m : antes)
            if (!m->erro.empty())
                motivo = m->erro;
        zip_discard(zip);
        estado_->zip = nullptr;
        throw ErroZip("Falha ao gravar " + estado_->caminho + ": " + motivo);
    }
    // The archive is written and the handle released, so the destructor does nothing.
    estado_->zip = nullptr;
    // A package holds a customer's documents and index values: the station user's alone.
    if (chmod(estado_->caminho.c_str(), 0600) != 0)
        throw ErroZip("Falha ao proteger " + estado_->caminho + ": " + std::strerror(errno));
}

TLeitorZip::TLeitorZip(const std::string& caminho, const std::string& senha) : estado_(new Estado) {
    int codigo = 0;
    // ZIP_CHECKCONS makes a damaged or inconsistent archive fail here instead of at read time.
    estado_->zip = zip_open(caminho.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo);
    if (!estado_->zip)
        throw ErroZip("Não foi possível abrir " + caminho + ": " + MensagemErro(codigo));
    estado_->senha = senha;
    const zip_int64_t total = zip_get_num_entries(estado_->zip, 0);
    for (zip_int64_t i = 0; i < total; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        // Entries without stat data or a name, and those whose names fail the check below, are
        // skipped but still counted by QuantidadeEntradas.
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
    // With repeated names, the last listed one is taken.
    for (const rMembroZip& m : membros_)
        if (m.Nome == nome)
            membro = &m;
    if (!membro)
        throw ErroZip("Membro não encontrado: " + nome);
    const std::string grande = nome + ": maior que o limite de " + std::to_string(limite) + " bytes";
    // The size in the header is checked before anything is opened or allocated.
    if (membro->Tamanho > limite)
        throw ErroZip(grande);
    zip_t* zip = estado_->zip;
    const zip_int64_t indice = zip_name_locate(zip, nome.c_str(), 0);
    if (indice < 0)
        throw ErroZip("Membro não encontrado: " + nome);
    // A password is passed only for encrypted members.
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
    // A member that reads fewer bytes than its header records is refused too.
    if (dados.size() != membro->Tamanho)
        throw ErroZip(nome + ": tamanho diferente do registrado");
    return dados;
}
