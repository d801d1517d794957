"""Spanish for the texts that the layout file shows (labels, titles, menus)."""
import pathlib
import xml.etree.ElementTree as ET

SPANISH = {
    "Varnistrale": "Varnistrale",
    "&Account": "&Cuenta",
    "&Log in...": "&Iniciar sesión...",
    "Log &out": "&Cerrar sesión",
    "&Settings...": "&Configuración...",
    "E&xit": "&Salir",
    "&Calls": "&Llamadas",
    "Call &history...": "&Historial de llamadas...",
    "&Clear recent numbers": "&Borrar números recientes",
    "&Help": "A&yuda",
    "&Getting started": "&Primeros pasos",
    "Visit our &web site": "Visite nuestro sitio &web",
    "Check for &updates": "Buscar &actualizaciones",
    "&Contact us...": "&Contacte con nosotros...",
    "&Version...": "&Versión...",
    "&License agreement": "Contrato de &licencia",
    "&About...": "Acerca &de...",
    "Balance": "Saldo",
    "Country code": "Prefijo del país",
    "Country codes": "Prefijos de países",
    "Number to call": "Número al que llamar",
    "Destination": "Destino",
    "Rate per minute": "Tarifa por minuto",
    "Number": "Número",
    "Status": "Estado",
    "Started": "Inicio",
    "Minutes left": "Minutos restantes",
    "Call history": "Historial de llamadas",
    "Speaker volume": "Volumen del altavoz",
    "Microphone volume": "Volumen del micrófono",
    "Log in": "Iniciar sesión",
    "Enter your account number and PIN.": "Introduzca su número de cuenta y su PIN.",
    "Account number": "Número de cuenta",
    "PIN": "PIN",
    "Remember my account number and PIN": "Recordar mi número de cuenta y mi PIN",
    "Log in automatically": "Iniciar sesión automáticamente",
    "&Log in": "&Entrar",
    "Cancel": "Cancelar",
    "About": "Acerca de",
    "Close": "Cerrar",
    "OK": "Aceptar",
    "Country": "País",
    "Code": "Prefijo",
    "Account": "Cuenta",
    "#": "N.º",
    "Date": "Fecha",
    "Cost": "Coste",
    "Duration": "Duración",
    "Settings": "Configuración",
    "General": "General",
    "Sound": "Sonido",
    "Network": "Red",
    "Logs": "Registros",
    "Start-up": "Inicio",
    "Start when I log on to the computer": "Iniciar al entrar en el ordenador",
    "This computer": "Este ordenador",
    "Only I use this computer": "Solo yo uso este ordenador",
    "Other people use this computer (remember nothing)":
        "Otras personas usan este ordenador (no recordar nada)",
    "Login": "Inicio de sesión",
    "Remember my account number only": "Recordar solo mi número de cuenta",
    "Remember nothing": "No recordar nada",
    "Language": "Idioma",
    "Sound devices": "Dispositivos de sonido",
    "Microphone": "Micrófono",
    "Speakers": "Altavoces",
    "Voice processing": "Procesamiento de voz",
    "I use a headset (no echo cancellation needed)":
        "Uso auriculares con micrófono (sin cancelación de eco)",
    "Adjust my microphone level automatically": "Ajustar automáticamente el nivel del micrófono",
    "Send no sound while I am silent": "No enviar sonido mientras estoy en silencio",
    "SIP proxy": "Proxy SIP",
    "Proxy": "Proxy",
    "Port": "Puerto",
    "Backup proxy": "Proxy de reserva",
    "UDP ports": "Puertos UDP",
    "Choose ports automatically": "Elegir los puertos automáticamente",
    "Signalling ports": "Puertos de señalización",
    "to": "a",
    "Voice ports": "Puertos de voz",
    "Connection": "Conexión",
    "Fast broadband": "Banda ancha rápida",
    "Broadband": "Banda ancha",
    "Slow broadband or mobile": "Banda ancha lenta o móvil",
    "Dial-up modem": "Módem telefónico",
    "Troubleshooting trace": "Traza para resolver problemas",
    "A trace helps support find the cause of a problem. It is stored enciphered on this computer.":
        "Una traza ayuda al servicio técnico a encontrar la causa de un problema. Se guarda cifrada en este ordenador.",
    "Start tracing": "Iniciar la traza",
    "Stop tracing": "Detener la traza",
    "Also capture network packets": "Capturar también los paquetes de red",
    "Log files to keep": "Archivos de registro que se conservan",
    "Open log folder": "Abrir la carpeta de registros",
    "Remove log files...": "Eliminar archivos de registro...",
    "Headset": "Auriculares con micrófono",
    "Remember me on this computer": "Recordarme en este ordenador",
    "Do not remember me": "No recordarme",
    "Settings...": "Configuración...",
    "Exit": "Salir",
    "Microphone and speakers": "Micrófono y altavoces",
    "English": "Inglés",
    "Spanish": "Español",
}

TEXT_TAGS = ("label", "title", "tooltip", "item", "help")


def pairs(root: pathlib.Path):
    """(English, Spanish) for every text of the layout files, in document order."""
    found = []
    for name in ("skin.xrc", "skin_minimal.xrc"):
        layout = root / name
        if not layout.exists():
            continue
        for elem in ET.parse(layout).iter():
            tag = elem.tag.split("}")[-1]
            if tag in TEXT_TAGS and elem.text and elem.text.strip():
                found.append(elem.text)
    return [(en, SPANISH.get(en, en)) for en in found]
