"""Every text of the game in the ten shipped languages.

Order of each tuple: LANGS. Texts sit in small labels: the widths noted beside a group are
what the screens leave for them (design units; roughly 5 units per Latin character at
size 10). No text may contain "}" (the reader keeps only what precedes the first one).
"""

LANGS = ("en", "zh_s", "zh_t", "fr", "it", "de", "es", "ru", "ja", "pt")

FIXED = {
    # result-panel button and messages
    "lb_again": ("Retry", "再试一次", "再試一次", "Rejouer", "Riprova", "Nochmal", "Repetir",
                 "Ещё раз", "リトライ", "De novo"),
    "lb_passed": ("Passed!", "通过！", "通過！", "Réussi !", "Superato!", "Geschafft!",
                  "¡Superado!", "Пройдено!", "クリア！", "Concluído!"),
    "lb_failed": ("Failed", "失败", "失敗", "Échec", "Fallito", "Verloren", "Fallido", "Провал",
                  "失敗", "Falhou"),
    "lb_expert": ("Expert", "专家", "專家", "Expert", "Esperto", "Experte", "Experto", "Эксперт",
                  "エキスパート", "Especialista"),
    "lb_grandmaster": ("Grandmaster", "大师", "大師", "Grand maître", "Gran maestro",
                       "Großmeister", "Gran maestro", "Гроссмейстер", "グランドマスター",
                       "Grão-mestre"),
    "lb_reward": ("Reward", "奖励", "獎勵", "Récompense", "Premio", "Belohnung", "Premio",
                  "Награда", "報酬", "Prêmio"),
    "lb_play": ("Play", "开始", "開始", "Jouer", "Gioca", "Spielen", "Jugar", "Играть", "プレイ",
                "Jogar"),
    "lb_challenge": ("Challenge", "挑战", "挑戰", "Défi", "Sfida", "Challenge", "Desafío",
                     "Испытание", "チャレンジ", "Desafio"),
    "lb_challenges": ("Challenges", "挑战", "挑戰", "Défis", "Sfide", "Challenges", "Desafíos",
                      "Испытания", "チャレンジ", "Desafios"),
    "lb_easy": ("Easy", "简单", "簡單", "Facile", "Facile", "Leicht", "Fácil", "Легко",
                "かんたん", "Fácil"),
    "lb_medium": ("Medium", "中等", "中等", "Moyen", "Medio", "Mittel", "Medio", "Средне",
                  "ふつう", "Médio"),
    "lb_hard": ("Hard", "困难", "困難", "Difficile", "Difficile", "Schwer", "Difícil", "Сложно",
                "むずかしい", "Difícil"),
    "lb_more_challenges_coming_soon": (
        "More challenges coming soon", "更多挑战即将推出", "更多挑戰即將推出",
        "D'autres défis bientôt", "Altre sfide in arrivo", "Mehr Challenges folgen bald",
        "Más desafíos muy pronto", "Скоро новые испытания", "新しいチャレンジが近日登場",
        "Mais desafios em breve"),
    # end-of-run rating (bold 15-18, one line across the field)
    "lb_personal_best": ("New best!", "个人最佳！", "個人最佳！", "Record perso !",
                         "Nuovo record!", "Neuer Rekord!", "¡Nuevo récord!", "Личный рекорд!",
                         "自己ベスト！", "Novo recorde!"),
    "lb_incredible": ("Incredible!", "难以置信！", "難以置信！", "Incroyable !", "Incredibile!",
                      "Unglaublich!", "¡Increíble!", "Невероятно!", "信じられない！",
                      "Inacreditável!"),
    "lb_amazing": ("Amazing!", "太棒了！", "太棒了！", "Génial !", "Fantastico!", "Genial!",
                   "¡Asombroso!", "Потрясающе!", "すごい！", "Incrível!"),
    "lb_great_score": ("Great score!", "高分！", "高分！", "Super score !", "Gran punteggio!",
                       "Super Ergebnis!", "¡Gran partida!", "Отличный счёт!", "ハイスコア！",
                       "Grande placar!"),
    "lb_nice_job": ("Nice job!", "干得好！", "幹得好！", "Bien joué !", "Ben fatto!",
                    "Gut gemacht!", "¡Bien hecho!", "Молодец!", "よくできました！",
                    "Mandou bem!"),
    # help line under the field, pause
    "lb_continue_help": ("Tap to continue", "点击继续", "點擊繼續", "Touche pour continuer",
                         "Tocca per continuare", "Tippen zum Fortfahren", "Toca para continuar",
                         "Коснись, чтобы продолжить", "タップして続ける", "Toque para continuar"),
    "lb_resume_help": ("Tap here to resume", "点击这里继续游戏", "點擊這裡繼續遊戲",
                       "Touche ici pour reprendre", "Tocca qui per riprendere",
                       "Hier tippen zum Weiterspielen", "Toca aquí para seguir",
                       "Коснись здесь, чтобы вернуться", "ここをタップして再開",
                       "Toque aqui para retomar"),
    "lb_skip_help": ("Tap here to skip", "点击这里跳过", "點擊這裡跳過", "Touche ici pour passer",
                     "Tocca qui per saltare", "Hier tippen zum Überspringen",
                     "Toca aquí para saltar", "Коснись здесь, чтобы пропустить",
                     "ここをタップしてスキップ", "Toque aqui para pular"),
    "lb_paused": ("Paused", "已暂停", "已暫停", "Pause", "In pausa", "Pausiert", "En pausa",
                  "Пауза", "一時停止", "Pausado"),
    # customize screen (tabs are 60 units apart; "lb_try" sits on a 25-unit button)
    "lb_customize": ("Customize", "个性化", "個性化", "Personnaliser", "Personalizza",
                     "Anpassen", "Personalizar", "Оформление", "カスタマイズ", "Personalizar"),
    "lb_balls": ("Balls", "球", "球", "Balles", "Palle", "Bälle", "Bolas", "Мячи", "ボール",
                 "Bolas"),
    "lb_theme": ("Themes", "主题", "主題", "Thèmes", "Temi", "Themen", "Temas", "Темы", "テーマ",
                 "Temas"),
    "lb_more_balls_coming_soon": (
        "More balls coming soon", "更多球即将推出", "更多球即將推出", "D'autres balles bientôt",
        "Altre palle in arrivo", "Mehr Bälle folgen bald", "Más bolas muy pronto",
        "Скоро новые мячи", "新しいボールが近日登場", "Mais bolas em breve"),
    "lb_more_theme_coming_soon": (
        "More themes coming soon", "更多主题即将推出", "更多主題即將推出",
        "D'autres thèmes bientôt", "Altri temi in arrivo", "Mehr Themen folgen bald",
        "Más temas muy pronto", "Скоро новые темы", "新しいテーマが近日登場",
        "Mais temas em breve"),
    "lb_to_unlock": ("To unlock", "解锁条件", "解鎖條件", "Pour débloquer", "Per sbloccare",
                     "Zum Freischalten", "Para desbloquear", "Как открыть", "解放条件",
                     "Para desbloquear"),
    "lb_try": ("Try", "试用", "試用", "Essai", "Prova", "Testen", "Probar", "Тест", "試す",
               "Testar"),
    "lb_unlock_now": ("Unlock now", "立即解锁", "立即解鎖", "Débloquer", "Sblocca ora",
                      "Freischalten", "Desbloquear", "Открыть", "今すぐ解放", "Desbloquear"),
    "lb_not_enough_stars": ("Not enough stars", "星星不足", "星星不足", "Pas assez d'étoiles",
                            "Stelle insufficienti", "Nicht genug Sterne",
                            "No tienes suficientes estrellas", "Недостаточно звёзд",
                            "星が足りません", "Estrelas insuficientes"),
    "lb_loading_video": ("Loading video... try again soon", "视频加载中，请稍后再试",
                         "影片載入中，請稍後再試", "Chargement de la vidéo... réessaie bientôt",
                         "Caricamento video... riprova tra poco",
                         "Video lädt... versuch es gleich nochmal",
                         "Cargando vídeo... inténtalo pronto",
                         "Видео загружается... попробуй чуть позже",
                         "動画を読み込み中…少し待ってね", "Carregando vídeo... tente de novo logo"),
    # unlock pop-ups (heading size 10 on a 130-unit panel)
    "lb_ball_unlocked": ("Ball unlocked!", "新球已解锁！", "新球已解鎖！", "Balle débloquée !",
                         "Palla sbloccata!", "Ball freigeschaltet!", "¡Bola desbloqueada!",
                         "Мяч открыт!", "ボール解放！", "Bola desbloqueada!"),
    "lb_theme_unlocked": ("Theme unlocked!", "主题已解锁！", "主題已解鎖！", "Thème débloqué !",
                          "Tema sbloccato!", "Thema freigeschaltet!", "¡Tema desbloqueado!",
                          "Тема открыта!", "テーマ解放！", "Tema desbloqueado!"),
    # upgrades title (bold 16)
    "lb_upgrade": ("Upgrades", "升级", "升級", "Améliorations", "Potenziamenti", "Upgrades",
                   "Mejoras", "Улучшения", "アップグレード", "Melhorias"),
    # daily rewards (day texts sit on 36-unit icons)
    "lb_daily_rewards": ("Daily Rewards", "每日奖励", "每日獎勵", "Cadeaux du jour",
                         "Premi giornalieri", "Tägliche Belohnung", "Premios diarios",
                         "Ежедневные награды", "デイリー報酬", "Prêmios diários"),
    "lb_claim": ("Claim", "领取", "領取", "Récupérer", "Riscuoti", "Abholen", "Reclamar",
                 "Забрать", "受け取る", "Resgatar"),
    "lb_reward_collected": ("Reward collected!", "奖励已领取！", "獎勵已領取！",
                            "Récompense reçue !", "Premio riscosso!", "Belohnung erhalten!",
                            "¡Premio recibido!", "Награда получена!", "報酬ゲット！",
                            "Prêmio resgatado!"),
    "lb_come_back_tomorrow_for_more": (
        "Come back tomorrow for more!", "明天再来领取更多奖励！", "明天再來領取更多獎勵！",
        "Reviens demain pour la suite !", "Torna domani per altri premi!",
        "Komm morgen wieder für mehr!", "¡Vuelve mañana por más!",
        "Возвращайся завтра за новой наградой!", "明日もまた来てね！",
        "Volte amanhã para ganhar mais!"),
    # rating prompt (title: Arial 10 in 100 x 40; description: Arial 7 in 110 x 90)
    "lb_like_game": ("Do you like Varnello?", "喜欢 Varnello 吗？", "喜歡 Varnello 嗎？",
                     "Tu aimes Varnello ?", "Ti piace Varnello?", "Gefällt dir Varnello?",
                     "¿Te gusta Varnello?", "Нравится Varnello?", "Varnelloは好き？",
                     "Você gosta de Varnello?"),
    "lb_like_game_desc": (
        "Tell us what you think. Your answer helps us make the game even better.",
        "告诉我们你的想法，你的回答能帮助我们把游戏做得更好。",
        "告訴我們你的想法，你的回答能幫助我們把遊戲做得更好。",
        "Dis-nous ce que tu en penses. Ta réponse nous aide à améliorer le jeu.",
        "Dicci cosa ne pensi. La tua risposta ci aiuta a migliorare il gioco.",
        "Sag uns deine Meinung. Deine Antwort hilft uns, das Spiel noch besser zu machen.",
        "Cuéntanos qué opinas. Tu respuesta nos ayuda a mejorar el juego.",
        "Поделись мнением. Твой ответ поможет нам сделать игру ещё лучше.",
        "感想を聞かせてね。あなたの答えがゲームをもっと良くします。",
        "Conte o que você acha. Sua resposta nos ajuda a melhorar o jogo."),
    "lb_rate_game": ("Rate Varnello", "给 Varnello 评分", "給 Varnello 評分", "Note Varnello",
                     "Valuta Varnello", "Bewerte Varnello", "Valora Varnello", "Оцени Varnello",
                     "Varnelloを評価", "Avalie o Varnello"),
    "lb_rate_game_desc": (
        "Glad you like it! Rate us in the store and get 100 stars as a thank-you.",
        "很高兴你喜欢！去商店给我们评分，即可获得 100 颗星星作为谢礼。",
        "很高興你喜歡！去商店給我們評分，即可獲得 100 顆星星作為謝禮。",
        "Ravis que ça te plaise ! Note-nous sur le store et reçois 100 étoiles en cadeau.",
        "Siamo felici che ti piaccia! Valutaci nello store e ricevi 100 stelle in regalo.",
        "Schön, dass es dir gefällt! Bewerte uns im Store und erhalte 100 Sterne als Dankeschön.",
        "¡Nos alegra que te guste! Valóranos en la tienda y recibe 100 estrellas de regalo.",
        "Рады, что тебе нравится! Оцени нас в магазине и получи 100 звёзд в подарок.",
        "気に入ってくれてうれしい！ストアで評価すると、お礼に星100個をプレゼント。",
        "Que bom que você gostou! Avalie-nos na loja e ganhe 100 estrelas de presente."),
    # catalogue entries that need no number
    "desc_ball_free": ("Your very first ball", "你的第一颗球", "你的第一顆球",
                       "Ta toute première balle", "La tua prima palla", "Dein allererster Ball",
                       "Tu primera bola", "Твой самый первый мяч", "はじめてのボール",
                       "Sua primeira bola"),
    "desc_theme_free": ("The classic colours", "经典配色", "經典配色", "Les couleurs classiques",
                        "I colori classici", "Die klassischen Farben", "Los colores clásicos",
                        "Классические цвета", "クラシックカラー", "As cores clássicas"),
    "desc_star": ("Unlock it with stars", "用星星解锁", "用星星解鎖",
                  "À débloquer avec des étoiles", "Si sblocca con le stelle",
                  "Mit Sternen freischalten", "Se desbloquea con estrellas",
                  "Открывается за звёзды", "星で解放", "Desbloqueie com estrelas"),
    "desc_ch_clear": ("Break all the blocks", "击碎所有方块", "擊碎所有方塊",
                      "Casse tous les blocs", "Rompi tutti i blocchi", "Zerstöre alle Blöcke",
                      "Rompe todos los bloques", "Разбей все блоки",
                      "すべてのブロックを壊す", "Quebre todos os blocos"),
    "desc_ch_circles": (
        "Break all the blocks. Every circle gives you an extra ball!",
        "击碎所有方块。每个圆圈都会送你一个球！", "擊碎所有方塊。每個圓圈都會送你一個球！",
        "Casse tous les blocs. Chaque cercle donne une balle en plus !",
        "Rompi tutti i blocchi. Ogni cerchio ti dà una palla in più!",
        "Zerstöre alle Blöcke. Jeder Kreis bringt einen Extraball!",
        "Rompe todos los bloques. ¡Cada círculo te da una bola extra!",
        "Разбей все блоки. Каждый круг даёт ещё один мяч!",
        "すべてのブロックを壊そう。丸を壊すとボールが増える！",
        "Quebre todos os blocos. Cada círculo dá uma bola extra!"),
    "desc_ch_cannon": (
        "Break all the blocks. The golden cannon never stops firing!",
        "击碎所有方块。金色大炮会不停开火！", "擊碎所有方塊。金色大砲會不停開火！",
        "Casse tous les blocs. Le canon doré tire sans arrêt !",
        "Rompi tutti i blocchi. Il cannone d'oro spara senza sosta!",
        "Zerstöre alle Blöcke. Die goldene Kanone feuert pausenlos!",
        "Rompe todos los bloques. ¡El cañón dorado dispara sin parar!",
        "Разбей все блоки. Золотая пушка стреляет без остановки!",
        "すべてのブロックを壊そう。金の大砲が撃ち続ける！",
        "Quebre todos os blocos. O canhão dourado atira sem parar!"),
}


DAY = ("Day {n}", "第{n}天", "第{n}天", "Jour {n}", "Giorno {n}", "Tag {n}", "Día {n}", "День {n}",
       "{n}日目", "Dia {n}")
for _day in range(1, 8):
    FIXED["lb_day%d" % _day] = tuple(f.format(n=_day) for f in DAY)


def ru_plural(n, one, few, many):
    if n % 10 == 1 and n % 100 != 11:
        return one
    if 2 <= n % 10 <= 4 and not 12 <= n % 100 <= 14:
        return few
    return many


def _ru(fmt, forms):
    return lambda n, s=0: fmt.format(n=n, s=s, w=ru_plural(n, *forms),
                                     sec=ru_plural(s, "секунду", "секунды", "секунд"))


# Texts with numbers: one function per language taking the number(s).
def _f(fmt):
    return lambda n, s=0: fmt.format(n=n, s=s)


TEMPLATES = {
    "played_time": (
        _f("Play {n} games"), _f("玩 {n} 局游戏"), _f("玩 {n} 局遊戲"), _f("Joue {n} parties"),
        _f("Gioca {n} partite"), _f("Spiele {n} Runden"), _f("Juega {n} partidas"),
        _ru("Сыграй {n} {w}", ("игру", "игры", "игр")), _f("{n}回プレイする"),
        _f("Jogue {n} partidas")),
    "track_block": (
        _f("Break {n} blocks"), _f("击碎 {n} 个方块"), _f("擊碎 {n} 個方塊"),
        _f("Casse {n} blocs"), _f("Rompi {n} blocchi"), _f("Zerstöre {n} Blöcke"),
        _f("Rompe {n} bloques"), _ru("Разбей {n} {w}", ("блок", "блока", "блоков")),
        _f("ブロックを{n}個壊す"), _f("Quebre {n} blocos")),
    "track_block1": (
        _f("Break {n} blocks in one run"), _f("单局击碎 {n} 个方块"), _f("單局擊碎 {n} 個方塊"),
        _f("Casse {n} blocs en une partie"), _f("Rompi {n} blocchi in una partita"),
        _f("Zerstöre {n} Blöcke in einer Runde"), _f("Rompe {n} bloques en una partida"),
        _ru("Разбей {n} {w} за одну игру", ("блок", "блока", "блоков")),
        _f("1回のプレイでブロックを{n}個壊す"), _f("Quebre {n} blocos em uma partida")),
    "track_ball": (
        _f("Win {n} extra balls"), _f("累计获得 {n} 个额外的球"), _f("累計獲得 {n} 個額外的球"),
        _f("Gagne {n} balles bonus"), _f("Vinci {n} palle extra"),
        _f("Gewinne {n} Extrabälle"), _f("Gana {n} bolas extra"),
        _ru("Получи {n} {w}", ("дополнительный мяч", "дополнительных мяча",
                               "дополнительных мячей")),
        _f("ボーナスボールを{n}個集める"), _f("Ganhe {n} bolas extras")),
    "track_ball1": (
        _f("End a run with {n} balls"), _f("单局结束时拥有 {n} 个球"),
        _f("單局結束時擁有 {n} 個球"), _f("Finis une partie avec {n} balles"),
        _f("Finisci una partita con {n} palle"), _f("Beende eine Runde mit {n} Bällen"),
        _f("Termina una partida con {n} bolas"),
        _ru("Закончи игру с {n} {w}", ("мячом", "мячами", "мячами")),
        _f("ボール{n}個でプレイを終える"), _f("Termine uma partida com {n} bolas")),
    "track_power": (
        _f("Pick up {n} power-ups"), _f("拾取 {n} 个道具"), _f("拾取 {n} 個道具"),
        _f("Ramasse {n} bonus"), _f("Raccogli {n} power-up"), _f("Sammle {n} Power-ups"),
        _f("Recoge {n} potenciadores"), _ru("Собери {n} {w}", ("бонус", "бонуса", "бонусов")),
        _f("パワーアップを{n}個取る"), _f("Pegue {n} power-ups")),
    "track_again": (
        _f("Finish {n} runs after a second chance"), _f("使用复活后完成 {n} 局"),
        _f("使用復活後完成 {n} 局"), _f("Finis {n} parties après une seconde chance"),
        _f("Finisci {n} partite dopo una seconda possibilità"),
        _f("Beende {n} Runden nach einer zweiten Chance"),
        _f("Termina {n} partidas tras una segunda oportunidad"),
        _ru("Заверши {n} {w} после второго шанса", ("игру", "игры", "игр")),
        _f("復活してからプレイを{n}回終える"), _f("Termine {n} partidas após uma segunda chance")),
    "track_challenge": (
        _f("Earn {n} challenge stars"), _f("获得 {n} 颗挑战星"), _f("獲得 {n} 顆挑戰星"),
        _f("Gagne {n} étoiles en défis"), _f("Ottieni {n} stelle nelle sfide"),
        _f("Hol dir {n} Challenge-Sterne"), _f("Consigue {n} estrellas de desafío"),
        _ru("Заработай {n} {w} испытаний", ("звезду", "звезды", "звёзд")),
        _f("チャレンジの星を{n}個集める"), _f("Ganhe {n} estrelas de desafio")),
    # a ball's login goal counts the days after the first, so it reads "come back"
    "login_ball": (
        _f("Come back {n} days in a row"), _f("连续 {n} 天回来玩"), _f("連續 {n} 天回來玩"),
        _f("Reviens {n} jours d'affilée"), _f("Torna {n} giorni di fila"),
        _f("Komm {n} Tage in Folge zurück"), _f("Vuelve {n} días seguidos"),
        _ru("Возвращайся {n} {w} подряд", ("день", "дня", "дней")),
        _f("{n}日連続で遊びに来る"), _f("Volte {n} dias seguidos")),
    "login_theme": (
        _f("Play {n} days in a row"), _f("连续 {n} 天登录游戏"), _f("連續 {n} 天登入遊戲"),
        _f("Joue {n} jours d'affilée"), _f("Gioca {n} giorni di fila"),
        _f("Spiele {n} Tage in Folge"), _f("Juega {n} días seguidos"),
        _ru("Играй {n} {w} подряд", ("день", "дня", "дней")),
        _f("{n}日連続でプレイ"), _f("Jogue {n} dias seguidos")),
    "ch_time": (
        _f("Break all the blocks in {n} seconds"), _f("在 {n} 秒内击碎所有方块"),
        _f("在 {n} 秒內擊碎所有方塊"), _f("Casse tous les blocs en {n} secondes"),
        _f("Rompi tutti i blocchi in {n} secondi"), _f("Zerstöre alle Blöcke in {n} Sekunden"),
        _f("Rompe todos los bloques en {n} segundos"),
        _ru("Разбей все блоки за {n} {w}", ("секунду", "секунды", "секунд")),
        _f("{n}秒以内にすべてのブロックを壊す"), _f("Quebre todos os blocos em {n} segundos")),
    "ch_break": (
        _f("Break {n} blocks"), _f("击碎 {n} 个方块"), _f("擊碎 {n} 個方塊"),
        _f("Casse {n} blocs"), _f("Rompi {n} blocchi"), _f("Zerstöre {n} Blöcke"),
        _f("Rompe {n} bloques"), _ru("Разбей {n} {w}", ("блок", "блока", "блоков")),
        _f("ブロックを{n}個壊す"), _f("Quebre {n} blocos")),
    "ch_cherry": (
        _f("Collect {n} cherries in {s} seconds"), _f("在 {s} 秒内收集 {n} 颗樱桃"),
        _f("在 {s} 秒內收集 {n} 顆櫻桃"), _f("Attrape {n} cerises en {s} secondes"),
        _f("Raccogli {n} ciliegie in {s} secondi"), _f("Sammle {n} Kirschen in {s} Sekunden"),
        _f("Recoge {n} cerezas en {s} segundos"),
        _ru("Собери {n} {w} за {s} {sec}", ("вишню", "вишни", "вишен")),
        _f("{s}秒以内にさくらんぼを{n}個集める"), _f("Pegue {n} cerejas em {s} segundos")),
}


def template_text(template, lang_index, n, s=0):
    return TEMPLATES[template][lang_index](n, s)
