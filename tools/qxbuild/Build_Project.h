// The builder: a project folder (or a lone code file) into GameData, and GameData back into a project.
#pragma once
